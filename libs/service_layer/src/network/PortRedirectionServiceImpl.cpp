#include "network/PortRedirectionServiceImpl.h"

#include "delegate/FunctorBox.h"
#include "delegate/bind_w_args.h"
#include "network/NetworkConnectionService.h"
#include "network/ServerAddressAnswer.h"
#include "rpc/RpcService.h"
#include "threading/Post.h"

#include <vector>

namespace service {

namespace {

using Self = std::shared_ptr<PortRedirectionServiceImpl*>;
using Call = SmartPtr<hx::delegate::Foo_w_ArgsBase>;

template <class F, class... A>
void postCall(const SmartPtr<hx::threading::ThreadInfo>& thread, const F& function, const A&... args)
{
  if (function) hx::threading::post2thread(thread, Call(hx::delegate::bind_w_args(function, args...)));
}

// A callback that queues `run` with its arguments on the service's thread,
// where it runs as long as the service exists then.
template <class... A, class F>
boost::function<void(const A&...)> delivered(const Self& self, const SmartPtr<hx::threading::ThreadInfo>& thread,
                                             F run)
{
  return [self, thread, run](const A&... args) {
    const boost::function<void()> call = [self, run, args...] {
      if (*self) run(**self, args...);
    };
    postCall(thread, call);
  };
}

}  // namespace

PortRedirectionServiceImpl::PortRedirectionServiceImpl() : mSelf(std::make_shared<PortRedirectionServiceImpl*>(this))
{
}

PortRedirectionServiceImpl::~PortRedirectionServiceImpl()
{
  *mSelf = nullptr;
  disconnect_all();
}

void PortRedirectionServiceImpl::onCreationDone()
{
  PortRedirectionService::onCreationDone();
  mRpc = instance<RpcService>();
  mConnection = instance<NetworkConnectionService>();
  // Each connection announces the present state at once, so the address is
  // asked for right away when both are up.
  if (mRpc) mRpc->onChangesNotify(this, &PortRedirectionServiceImpl::verifyServerIP);
  if (mConnection) mConnection->onChangesNotify(this, &PortRedirectionServiceImpl::verifyServerIP);
}

void PortRedirectionServiceImpl::onShutdownBegin()
{
  PortRedirectionService::onShutdownBegin();
  disconnect_all();
  *mSelf = nullptr;
  finishAllRedirects();
}

bool PortRedirectionServiceImpl::isConnected() const
{
  return mConnection && mConnection->isConnected() && mRpc && mRpc->isConnected();
}

bool PortRedirectionServiceImpl::isWorking() const { return isConnected() && hasServerIP(); }

std::string PortRedirectionServiceImpl::forwardingKey(const sl::Url& local) const
{
  return local.getServer() + ":" + local.getPort() + "#" + mServerIP;
}

void PortRedirectionServiceImpl::addLocalPortForwarding(const sl::Url& target, const OnUrl& onSuccess,
                                                        const OnError& onFailure)
{
  if (!mConnection) return postCall(getThreadInfo(), onFailure, hx::hx_NotInitialized);
  mConnection->addLocalPortForwarding(target, onSuccess, onFailure);
}

void PortRedirectionServiceImpl::addRemotePortForwarding(const sl::Url& local, const OnUrl& onSuccess,
                                                         const OnError& onFailure)
{
  const std::string key = forwardingKey(local);
  const Sponsor sponsor{onSuccess, onFailure};
  if (mPending.count(key) != 0) {
    mPending.emplace(key, sponsor);
    return;
  }
  if (mEstablished.count(key) != 0) {
    mEstablished.emplace(key, sponsor);
    postCall(getThreadInfo(), onSuccess, mRemoteUrls[key]);
    return;
  }
  if (!mConnection) return postCall(getThreadInfo(), onFailure, hx::hx_NotInitialized);
  mPending.emplace(key, sponsor);
  mConnection->addRemotePortForwarding(
      local, mServerIP,
      delivered<sl::Url>(mSelf, getThreadInfo(),
                         [key](PortRedirectionServiceImpl& self, const sl::Url& remote) {
                           self.onAddRemotePortForwardingSuccess(remote, key);
                         }),
      delivered<hx::ErrorID>(mSelf, getThreadInfo(), [key](PortRedirectionServiceImpl& self, hx::ErrorID error) {
        self.onAddRemotePortForwardingFailed(error, key);
      }));
}

void PortRedirectionServiceImpl::onAddRemotePortForwardingSuccess(const sl::Url& remote, const std::string& key)
{
  mRemoteUrls[key] = remote;
  const auto [first, last] = mPending.equal_range(key);
  std::vector<Sponsor> waiting;
  for (auto it = first; it != last; ++it) waiting.push_back(it->second);
  mPending.erase(first, last);
  for (const Sponsor& sponsor : waiting) signalizeSuccess(key, sponsor, remote);
}

void PortRedirectionServiceImpl::onAddRemotePortForwardingFailed(hx::ErrorID error, const std::string& key)
{
  for (auto* sponsors : {&mPending, &mEstablished}) {
    const auto [first, last] = sponsors->equal_range(key);
    for (auto it = first; it != last; ++it) signalizeFailure(it->second, error);
    sponsors->erase(first, last);
  }
  mRemoteUrls.erase(key);
}

void PortRedirectionServiceImpl::signalizeSuccess(const std::string& key, const Sponsor& sponsor,
                                                  const sl::Url& remote)
{
  mEstablished.emplace(key, sponsor);
  postCall(getThreadInfo(), sponsor.onSuccess, remote);
}

void PortRedirectionServiceImpl::signalizeFailure(const Sponsor& sponsor, hx::ErrorID error)
{
  postCall(getThreadInfo(), sponsor.onFailure, error);
}

void PortRedirectionServiceImpl::finishAllRedirects()
{
  for (auto* sponsors : {&mPending, &mEstablished})
    for (const auto& [key, sponsor] : *sponsors) signalizeFailure(sponsor, hx::hx_UserCanceldAction);
  mPending.clear();
  mEstablished.clear();
  mRemoteUrls.clear();
}

void PortRedirectionServiceImpl::verifyServerIP()
{
  if (isConnected())
    gatherServerIP();
  else
    resetServerIP();
}

void PortRedirectionServiceImpl::gatherServerIP()
{
  // No failure callback: a failed call leaves the address as it is until
  // the next change of either service.
  mRpc->rpc2server(cServerAddressMethod, "[]",
                   delivered<std::string>(mSelf, getThreadInfo(),
                                          [](PortRedirectionServiceImpl& self, const std::string& answer) {
                                            self.setServerIPifStillConnected(answer);
                                          }),
                   [](hx::ErrorID) {});
}

void PortRedirectionServiceImpl::resetServerIP()
{
  if (mServerIP.empty()) return;
  mServerIP.clear();
  notifyChange();
}

void PortRedirectionServiceImpl::setServerIPifStillConnected(const std::string& answer)
{
  if (!isConnected()) return;
  const std::optional<std::string> address = serverAddressFromAnswer(answer);
  if (!address || *address == mServerIP) return;
  mServerIP = *address;
  notifyChange();
}

}  // namespace service
