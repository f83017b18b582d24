#include "rpc/RpcServiceImpl.h"

#include "RandomPattern.h"
#include "log/FullLog.h"
#include "middleware/common/Addr.h"
#include "middleware/common/RpcEndpoint.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "rpc/ResultDecoding.h"
#include "time/Clock.h"

#include <cstdio>
#include <ctime>
#include <sstream>

namespace service {

namespace {

const std::string cServerEndpoint = "server";

}  // namespace

RpcServiceImpl::RpcServiceImpl() = default;

RpcServiceImpl::~RpcServiceImpl()
{
  disconnect_all();
}

void RpcServiceImpl::configure(Service* service, SmartPtr<middleware::RpcEndpoint> endpoint, unsigned int timeOutMs)
{
  auto* rpc = dynamic_cast<RpcServiceImpl*>(service);
  if (!rpc) {
    HX_LOG(hx::LogError) << "configure: the service is no RpcServiceImpl";
    return;
  }
  rpc->set(endpoint);
  rpc->mTimeOutMs = timeOutMs;
}

void RpcServiceImpl::set(SmartPtr<middleware::RpcEndpoint> endpoint)
{
  mEndpoint = endpoint;
  if (!mEndpoint || mEndpoint->home().empty()) return;
  mPredefinedName = mEndpoint->home();
  mUid = std::createUID(cUidPattern);
  mUseEndpointNameAsHome = true;
}

void RpcServiceImpl::onCreationDone()
{
  Service::onCreationDone();
  mServerTimeOffsetMs = 0;
  setTimeOutMs(mTimeOutMs);
  mOsApi = instance<OS_AbstractionService>();
  if (!mEndpoint) {
    HX_LOG(hx::LogError) << "RpcService has no endpoint: every call fails";
    return;
  }
  mEndpoint->sessionChangeEvent().connect(this, &RpcServiceImpl::onSessionChangeEvent, getThreadInfo());
  onSessionChangeEvent();
}

void RpcServiceImpl::onShutdownBegin()
{
  mShutdown = true;
  if (mEndpoint) {
    mEndpoint->sessionChangeEvent().disconnect(this);
    mEndpoint->onShutdownBegin();
  }
  mEndpoint.reset();
  disconnect_all();
  Service::onShutdownBegin();
}

// ---- calls ---------------------------------------------------------------------

void RpcServiceImpl::rpc2server(const std::string& method, const std::string& params, const ResultCallback& onResult,
                                const ErrorCallback& onError)
{
  rpc2client(middleware::Addr(cServerEndpoint, method), params, onResult, onError);
}

void RpcServiceImpl::res2server(const std::string& method, const std::string& params, const ResultCallback& onResult,
                                const ErrorCallback& onError)
{
  res2client(middleware::Addr(cServerEndpoint, method), params, onResult, onError);
}

void RpcServiceImpl::rpc2client(const middleware::Addr& addr, const std::string& params,
                                const ResultCallback& onResult, const ErrorCallback& onError)
{
  if (!mEndpoint) return results::postError(onError, hx::sl_NotConnectedToServer);
  mEndpoint->rpc(addr, params, onResult, onError);
}

void RpcServiceImpl::res2client(const middleware::Addr& addr, const std::string& params,
                                const ResultCallback& onResult, const ErrorCallback& onError)
{
  if (!mEndpoint) return results::postError(onError, hx::sl_NotConnectedToServer);
  mEndpoint->res(addr, params, onResult, onError);
}

// ---- what the endpoint holds ---------------------------------------------------

const std::string& RpcServiceImpl::home() const
{
  static const std::string none;
  return mEndpoint ? mEndpoint->home() : none;
}

hx::time::DateTime RpcServiceImpl::currentServerTime() const
{
  const auto now = static_cast<std::int64_t>(hx::time::time_ms()) + mServerTimeOffsetMs;
  return hx::time::DateTime::FromPosixValueMs(static_cast<long>(now));
}

unsigned int RpcServiceImpl::sentMsgs() const
{
  return mEndpoint ? mEndpoint->sentMsgs() : 0;
}

unsigned int RpcServiceImpl::recMsgs() const
{
  return mEndpoint ? mEndpoint->recMsgs() : 0;
}

void RpcServiceImpl::setTimeOutMs(unsigned int ms)
{
  if (mEndpoint) mEndpoint->setTimeOutMs(ms);
}

middleware::RpcReceiver* RpcServiceImpl::rcv()
{
  return mEndpoint ? &mEndpoint->rcv() : nullptr;
}

SmartPtr<OS_AbstractionService> RpcServiceImpl::osApi() const
{
  return mOsApi;
}

// ---- the session ---------------------------------------------------------------

void RpcServiceImpl::setState(State state)
{
  if (mState == state) return;
  mState = state;
  notifyChange();
}

void RpcServiceImpl::onSessionChangeEvent()
{
  if (mShutdown || !mEndpoint) return;
  if (mEndpoint->isConnecting()) {
    setState(CONNECTING);
  } else if (mEndpoint->isConnected()) {
    if (mState != CONNECTED && mState != BINDING_NAME) {
      setState(BINDING_NAME);
      getInitialServerDate();
      findEndpointName();
    }
  } else {
    setState(DISCONNECTED);
  }
  notifyChange();
}

void RpcServiceImpl::getInitialServerDate()
{
  SmartPtr<RpcServiceImpl> self(this);
  const ErrorCallback failed = [self](hx::ErrorID error) { self->onGetInitialServerDateFailed(error); };
  rpc2server("utils::getServerTime", "[]",
             results::oneShot<std::string, unsigned int>(
                 [self](const std::string& date, unsigned int ms) { self->onSetInitialServerDate(date, ms); }, failed),
             failed);
}

void RpcServiceImpl::onSetInitialServerDate(const std::string& date, unsigned int ms)
{
  bool ok = false;
  const hx::time::DateTime parsed = hx::time::DateTime::FromISO8601(date, ok, false);
  if (!ok) {
    mServerTimeOffsetMs = 0;
    return;
  }
  const std::int64_t serverMs = parsed.seconds() * 1000 + parsed.milliseconds() + ms;
  mServerTimeOffsetMs = serverMs - static_cast<std::int64_t>(hx::time::time_ms());
}

void RpcServiceImpl::onGetInitialServerDateFailed(hx::ErrorID error)
{
  HX_LOG(hx::LogError) << "onGetInitialServerDateFailed failed due to: " << error;
  mServerTimeOffsetMs = 0;
}

// ---- the endpoint name -----------------------------------------------------------

void RpcServiceImpl::initHomeRootName()
{
  std::string host;
  long pid = 0;
  if (mOsApi) {
    host = mOsApi->hostName();
    pid = mOsApi->currentProcessId();
  } else {
    HX_LOG(hx::LogError) << "no OS_AbstractionService: the endpoint name lacks host and process";
  }
  std::ostringstream root;
  root << host << ".$" << std::hex << pid;
  mHomeRootName = root.str();
}

void RpcServiceImpl::findEndpointName()
{
  if (mUseEndpointNameAsHome) {
    acceptEndpointName(mPredefinedName);
    return;
  }
  if (!mPredefinedName.empty()) {
    aproveEndpointName(mPredefinedName, mPredefinedName, mUid, 0);
    return;
  }
  if (mUid.empty()) mUid = std::createUID(cUidPattern);
  std::string name = mEndpoint->home();
  if (name.empty()) {
    initHomeRootName();
    name = mHomeRootName;
  } else if (mHomeRootName.empty()) {
    mHomeRootName = name;
  }
  aproveEndpointName(name, mHomeRootName, mUid, 0);
}

void RpcServiceImpl::acceptEndpointName(const std::string& name)
{
  if (mEndpoint) mEndpoint->home(name);
  setState(CONNECTED);
  mConnectServerTime = currentServerTime();
}

void RpcServiceImpl::aproveEndpointName(const std::string& name, const std::string& root, const std::string& uid,
                                        int attempt)
{
  SmartPtr<RpcServiceImpl> self(this);
  const ErrorCallback failed = [self, root, uid, attempt](hx::ErrorID error) {
    self->onBindEndpointFailed(error, root, uid, attempt);
  };
  rpc2server("auth::bindEndpoint", sl::Args(name, uid),
             results::oneShot<std::string>([self](const std::string& bound) { self->onBindEndpoint(bound); }, failed),
             failed);
}

void RpcServiceImpl::retryAproveEndpointName(const std::string& root, const std::string& uid, int attempt)
{
  aproveEndpointName(suggestName(root, attempt), root, uid, attempt);
}

void RpcServiceImpl::onBindEndpoint(const std::string& name)
{
  if (mShutdown || mState != BINDING_NAME) return;
  acceptEndpointName(name);
}

void RpcServiceImpl::onBindEndpointFailed(hx::ErrorID error, const std::string& root, const std::string& uid,
                                          int attempt)
{
  if (mShutdown || mState != BINDING_NAME) return;
  if (error == hx::dl_WrongLockCode && attempt + 1 < cMaxBindAttempts) {
    retryAproveEndpointName(root, uid, attempt + 1);
    return;
  }
  HX_LOG(hx::LogError) << "stop retryBindEndpointName due to: " << error;
}

std::string RpcServiceImpl::suggestName(const std::string& root, int attempt)
{
  if (attempt <= 0) return root;
  const int digits = attempt + 1 < 10 ? (attempt + 1) / 2 : 5;
  return root + "_" + std::createUniqueNumber(std::string(static_cast<std::size_t>(digits), '~'));
}

std::string getProcessStartTimeAsString()
{
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm local{};
  const std::time_t start = hx::time::getProcessStartTime();
  localtime_r(&start, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%d_%.3s_%.d_%.d_%.d", local.tm_mday, months[local.tm_mon % 12], local.tm_hour,
                local.tm_min, local.tm_sec);
  return text;
}

}  // namespace service
