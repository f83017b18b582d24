#include "middleware/ipc/IPC_ClientService.h"

#include "delegate/bind_w_args.h"
#include "io/SettingsPersister.h"
#include "middleware/common/RpcEndpointOverTransportLayer.h"
#include "middleware/ipc/IPC_ClientFactory.h"
#include "middleware/ipc/IpcNames.h"
#include "middleware/ipc/LocalConnectionService.h"
#include "threading/Post.h"
#include "time/TimeOutTimer.h"

#include <boost/scoped_ptr.hpp>

namespace service {

namespace {

using QueuedCall = SmartPtr<hx::delegate::Foo_w_ArgsBase>;

struct Published {
  std::string mUrl;
  std::string mToken;
};

// What the process of the privilege published; a new store for every read,
// so the other process's writes are seen.
Published readPublished(norvale::PrivilegeOfProcess privilege)
{
  if (!IPC_ClientService::isLookedUp(privilege)) return Published();
  const std::string key = endpointNameFrom(privilege);
  const boost::shared_ptr<SettingsPersister> store = SettingsPersister::readUserSettingsInRegistry();
  return Published{store->valueAsString(key, std::string()), store->valueAsString(tokenKeyOf(key), std::string())};
}

}  // namespace

IPC_ClientService::IPC_ClientService() = default;

IPC_ClientService::~IPC_ClientService()
{
  for (const auto& timer : mRetryTimers) hx::time::TimeOutTimer::stop(timer.second);
  disconnect_all();
}

bool IPC_ClientService::isLookedUp(norvale::PrivilegeOfProcess privilege)
{
  switch (privilege) {
    case norvale::STARTED_AS_SERVICE:
    case norvale::STARTED_BY_SERVICE_AS_NON_INTERACTIVE:
    case norvale::STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE:
    case norvale::UNDEFINED_PRIVILEGE_MODE: return false;
    default: return static_cast<std::int32_t>(privilege) > 0;
  }
}

void IPC_ClientService::connect(norvale::PrivilegeOfProcess privilege) { tryReConnect(sl::Url(), privilege); }

void IPC_ClientService::tryReConnect(const sl::Url& previous, norvale::PrivilegeOfProcess privilege)
{
  const Published published = readPublished(privilege);
  const sl::Url current(published.mUrl);
  if (!current.equals(previous) || !isConnected(privilege)) tryShutdownEndpoint(privilege);
  if ((!current.equals(previous) || !isConnected(privilege)) && isLoopbackUrl(current)) {
    boost::scoped_ptr<middleware::JSON_ChannelFactory> factory(new IPC_ClientFactory(current, published.mToken));
    const SmartPtr<NetworkConnectionService> connection(new LocalConnectionService);
    auto* made = new middleware::RpcEndpointOverTransportLayer(connection, factory, cReplyTimeOutMs);
    const SmartPtr<middleware::RpcEndpoint> endpoint(made);
    mEndpoints.emplace(privilege, endpoint);
    endpoint->onCreationDone();
    endpoint->sessionChangeEvent().connect(this, &IPC_ClientService::onEndpointSessionChange, getThreadInfo());
    endpoint->home(clientHomeName());
  }
  startRetry(current, privilege);
}

void IPC_ClientService::startRetry(const sl::Url& current, norvale::PrivilegeOfProcess privilege)
{
  IPC_ClientService* self = this;
  const SmartPtr<hx::threading::ThreadInfo> home = getThreadInfo();
  // Bound through the receiver base: a pass queued after shutdown (which
  // drops every connection of the service) never runs.
  const long id = hx::time::TimeOutTimer::start(
      static_cast<int>(mRetryPeriodMs),
      [self, home, current, privilege] {
        hx::threading::post2thread(home, QueuedCall(hx::delegate::bind_w_args(self, &IPC_ClientService::tryReConnect,
                                                                             current, privilege, home, nullptr)));
      },
      "IPC_ClientService::tryReConnect");
  mRetryTimers[privilege] = id;
}

void IPC_ClientService::tryShutdownEndpoint(norvale::PrivilegeOfProcess privilege)
{
  const auto timer = mRetryTimers.find(privilege);
  if (timer != mRetryTimers.end()) {
    hx::time::TimeOutTimer::stop(timer->second);
    mRetryTimers.erase(timer);
  }
  const auto found = mEndpoints.find(privilege);
  if (found == mEndpoints.end()) return;
  const SmartPtr<middleware::RpcEndpoint> endpoint = found->second;
  endpoint->onShutdownBegin();
  endpoint->sessionChangeEvent().disconnect(this);
  mEndpoints.erase(found);
  notifyChange();
}

void IPC_ClientService::onEndpointSessionChange() { notifyChange(); }

bool IPC_ClientService::isConnected(norvale::PrivilegeOfProcess privilege) const
{
  const auto found = mEndpoints.find(privilege);
  return found != mEndpoints.end() && found->second->isConnected();
}

bool IPC_ClientService::hasEndpoint(norvale::PrivilegeOfProcess privilege) const
{
  return mEndpoints.count(privilege) != 0;
}

SmartPtr<middleware::RpcEndpoint> IPC_ClientService::endpoint(norvale::PrivilegeOfProcess privilege) const
{
  const auto found = mEndpoints.find(privilege);
  return found == mEndpoints.end() ? SmartPtr<middleware::RpcEndpoint>() : found->second;
}

void IPC_ClientService::rpc(norvale::PrivilegeOfProcess privilege, const middleware::Addr& addr,
                            const std::string& params, const ResultCallback& onResult, const ErrorCallback& onError)
{
  call(&middleware::RpcEndpoint::rpc, privilege, addr, params, onResult, onError);
}

void IPC_ClientService::res(norvale::PrivilegeOfProcess privilege, const middleware::Addr& addr,
                            const std::string& params, const ResultCallback& onResult, const ErrorCallback& onError)
{
  call(&middleware::RpcEndpoint::res, privilege, addr, params, onResult, onError);
}

void IPC_ClientService::rpc2Service(const middleware::Addr& addr, const std::string& params,
                                    const ResultCallback& onResult, const ErrorCallback& onError)
{
  rpc(norvale::STARTED_AS_SERVICE, addr, params, onResult, onError);
}

void IPC_ClientService::call(Call method, norvale::PrivilegeOfProcess privilege, const middleware::Addr& addr,
                             const std::string& params, const ResultCallback& onResult, const ErrorCallback& onError)
{
  const SmartPtr<middleware::RpcEndpoint> found = endpoint(privilege);
  if (!found) {
    if (onError)
      hx::threading::post2thread(getThreadInfo(),
                                 QueuedCall(hx::delegate::bind_w_args(onError, hx::sl_NotConnectedToServer)));
    return;
  }
  (found.get()->*method)(addr, params, onResult, onError);
}

void IPC_ClientService::onShutdownBegin()
{
  // The timers first: a pass that fires meanwhile is then queued before the
  // connections go, and dropped with them.
  for (const auto& timer : mRetryTimers) hx::time::TimeOutTimer::stop(timer.second);
  disconnect_all();
  for (int value = norvale::STARTED_AS_SERVICE; value <= norvale::UNDEFINED_PRIVILEGE_MODE; ++value)
    tryShutdownEndpoint(static_cast<norvale::PrivilegeOfProcess>(value));
  // Privileges above the named ones may have passes too.
  while (!mRetryTimers.empty() || !mEndpoints.empty())
    tryShutdownEndpoint(!mRetryTimers.empty() ? mRetryTimers.begin()->first : mEndpoints.begin()->first);
  Service::onShutdownBegin();
}

}  // namespace service
