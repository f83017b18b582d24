#pragma once
// A network connection service of the tests whose local port forwarding is
// real: a loopback forwarder from port 15000 up, directly or through a
// SOCKS5 proxy (the server connection's road). Results are posted to the
// calling thread, as the server connection reports them later; on demand a
// request fails with the error the test sets, or its result is held back.
// Every request is recorded; the rest is the plain test double's.
#include "delegate/bind_w_args.h"
#include "remoteAccess/support/LoopbackForwarder.h"
#include "support/FakeNetwork.h"
#include "threading/Post.h"
#include "transport/Url.h"

#include <vector>

namespace service::testing {

class ForwardingNetwork : public FakeNetwork {
public:
  using Call = SmartPtr<hx::delegate::Foo_w_ArgsBase>;

  // The error of every following request; NoError forwards again.
  void failWith(hx::ErrorID error) { mFailure = error; }
  // Holds every following result until release() (a forwarding "still
  // pending").
  void hold() { mHolding = true; }
  void release()
  {
    mHolding = false;
    for (auto& call : mHeld) hx::threading::post2current(call);
    mHeld.clear();
  }
  // Posts the oldest result held back; the later ones stay held.
  void releaseFirst()
  {
    if (mHeld.empty()) return;
    hx::threading::post2current(mHeld.front());
    mHeld.erase(mHeld.begin());
  }
  // The forwardings' connections go through the SOCKS5 proxy at
  // 127.0.0.1:`proxyPort`.
  void viaSocks5(int proxyPort) { mForwarder.viaSocks5(proxyPort); }
  // The forwarded connections still open.
  int openRelays() const { return mForwarder.openRelays(); }
  const std::vector<sl::Url>& requests() const { return mRequests; }
  void onShutdownBegin() override { mForwarder.closeAll(); }

  void addLocalPortForwarding(const sl::Url& target, const OnListening& onListening, const OnError& onError) override
  {
    mRequests.push_back(target);
    Call result;
    const int port = mFailure == hx::NoError ? mForwarder.forward(target.getServer(), target.getPortAsInt()) : 0;
    if (port > 0) {
      result = Call(hx::delegate::bind_w_args(onListening, sl::Url("127.0.0.1", static_cast<unsigned>(port))));
    } else {
      result = Call(hx::delegate::bind_w_args(onError, mFailure == hx::NoError ? hx::sl_AddrInUse : mFailure));
    }
    if (mHolding)
      mHeld.push_back(result);
    else
      hx::threading::post2current(result);
  }

private:
  LoopbackForwarder mForwarder;
  hx::ErrorID mFailure = hx::NoError;
  bool mHolding = false;
  std::vector<Call> mHeld;
  std::vector<sl::Url> mRequests;
};

}  // namespace service::testing
