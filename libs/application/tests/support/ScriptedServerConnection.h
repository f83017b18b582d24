#pragma once
// A server connection whose state the test scripts, entered under
// "NetworkConnectionService": the flags, lastError, lastUsedProxy, the
// jump-link base and the picture store's bucket as the test sets them,
// announced through the change signal as the real service does, and a
// record of connect, disconnect and clearRoutingCache. A connect while it
// is up answers only through its success function, posted, and changes
// nothing; any other connect makes it connecting (as the real one starts at
// once) and waits for the test's succeed or fail, which answer every
// waiting caller (posted) after the change. Test thread only.
#include "delegate/bind_w_args.h"
#include "support/FakeNetwork.h"
#include "threading/Post.h"

#include <string>
#include <vector>

namespace application::testing {

class ScriptedServerConnection : public ::service::testing::FakeNetwork {
public:
  // The jump-link base of the server's "services.json"; none until a test
  // sets it, as before the server announced it.
  sl::Url jumpLinkBase;
  sl::Url getJumpLinkBaseUrl() const override { return jumpLinkBase; }
  // The host of the picture store's bucket; none until a test sets it.
  std::string s3Bucket;
  sl::Url getS3BucketUrl() const override
  {
    sl::Url url;
    if (s3Bucket.empty()) return url;
    url.setScheme(sl::URL_SCHEME_HTTP);
    url.setServer(s3Bucket);
    return url;
  }

  struct Connect {
    std::string url;
    ::service::ProxySettings proxy, cached;
    bool hadSuccessFunction = false;
  };

  void connect(const sl::Url_w_SSH_Auth& server, const ::service::ProxySettings& proxy,
               const ::service::ProxySettings& cached, const OnConnected& onConnected, const OnError& onFailed) override
  {
    connects.push_back(Connect{server.getUrl().toString(), proxy, cached, !onConnected.empty()});
    if (mUp) {
      post([onConnected] {
        if (onConnected) onConnected();
      });
      return;
    }
    mWaiting.push_back({onConnected, onFailed});
    if (!mConnecting) {
      mConnecting = true;
      notifyChange();
    }
  }
  void disconnect() override
  {
    ++disconnects;
    const bool changed = mUp || mConnecting;
    mUp = mConnecting = false;
    if (changed) notifyChange();
  }
  void clearRoutingCache() override { ++cacheClears; }
  bool isConnected() const override { return mUp; }
  bool isConnecting() const override { return mConnecting; }
  hx::ErrorID lastError() const override { return mError; }
  ::service::ProxySettings lastUsedProxy() const override { return mProxy; }

  // Script. Each change is announced once.
  void connecting(hx::ErrorID error = hx::NoError)
  {
    mConnecting = true;
    mUp = false;
    mError = error;
    notifyChange();
  }
  void succeed(const ::service::ProxySettings& proxy = ::service::ProxySettings())
  {
    mUp = true;
    mConnecting = false;
    mError = hx::NoError;
    mProxy = proxy;
    notifyChange();
    for (const Waiting& waiting : take())
      post([on = waiting.onConnected] {
        if (on) on();
      });
  }
  void fail(hx::ErrorID error)
  {
    mUp = mConnecting = false;
    mError = error;
    notifyChange();
    for (const Waiting& waiting : take())
      post([on = waiting.onFailed, error] {
        if (on) on(error);
      });
  }
  // Up without telling anybody: another part of the program connected.
  void upSilently() { mUp = true; }
  std::size_t waiting() const { return mWaiting.size(); }

  std::vector<Connect> connects;
  int disconnects = 0;
  int cacheClears = 0;

private:
  struct Waiting {
    OnConnected onConnected;
    OnError onFailed;
  };
  std::vector<Waiting> take()
  {
    std::vector<Waiting> all;
    all.swap(mWaiting);
    return all;
  }
  static void post(const boost::function<void()>& call)
  {
    hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(call)));
  }

  bool mUp = false;
  bool mConnecting = false;
  hx::ErrorID mError = hx::NoError;
  ::service::ProxySettings mProxy;
  std::vector<Waiting> mWaiting;
};

}  // namespace application::testing
