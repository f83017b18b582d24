#include "remoteAccess/vnc/unix/VncServerServiceImpl.h"

#include "delegate/bind_w_args.h"
#include "log/FullLog.h"
#include "network/PortRedirectionService.h"
#include "remoteAccess/vnc/unix/VncProcess.h"
#include "service/GuardedCallback.h"
#include "threading/UnixTools.h"
#include "time/Clock.h"
#include "time/PeriodicTimer.h"

#include <chrono>
#include <thread>

namespace service {

namespace {

unsigned gListenDeadlineMs = VncServerServiceImpl::cListenDeadlineMs;
unsigned gStopWaitMs = VncServerServiceImpl::cStopWaitMs;
unsigned gLivenessPollMs = VncServerServiceImpl::cLivenessPollMs;

// How often shutdown looks whether the stopped helper has ended.
constexpr auto cStopProbe = std::chrono::milliseconds(5);

bool isEmpty(const sl::Url& url) { return url.equals(sl::Url()); }

}  // namespace

void VncServerServiceImpl::setTimings(unsigned listenDeadlineMs, unsigned stopWaitMs, unsigned livenessPollMs)
{
  gListenDeadlineMs = listenDeadlineMs;
  gStopWaitMs = stopWaitMs;
  gLivenessPollMs = livenessPollMs;
}

VncServerServiceImpl::VncServerServiceImpl() : mSelf(std::make_shared<VncServerServiceImpl*>(this)) {}

VncServerServiceImpl::~VncServerServiceImpl()
{
  *mSelf = nullptr;
  disconnect_all();
  stopPolling();
  mPortRedirection.reset();
  // A helper that still runs is ended by the process base.
  mHelper.reset();
}

void VncServerServiceImpl::onCreationDone()
{
  VncServerService::onCreationDone();
  mAlive = true;
  mPortRedirection = instance<PortRedirectionService>();
  // Connects and announces the present state once, on this thread.
  if (mPortRedirection) mPortRedirection->onChangesNotify(this, &VncServerServiceImpl::onPortRedirectionChanged);
  startVncServer();
}

void VncServerServiceImpl::onShutdownBegin()
{
  disconnect_all();
  *mSelf = nullptr;
  stopPolling();
  if (mHelper) {
    stopHelper();
    mHelper.reset();
    mListening = false;
    mRunning = false;
  }
  VncServerService::onShutdownBegin();
  mAlive = false;
}

sl::Url VncServerServiceImpl::localUrl() const
{
  if (!mListening || !mHelper) return sl::Url();
  sl::Url url("vnc://127.0.0.1:" + std::to_string(mHelper->port()));
  url.setPassphrase(mHelper->serverPassword());
  return url;
}

void VncServerServiceImpl::startVncServer()
{
  mHelper = std::make_unique<app_sharing::VncProcess>();
  if (!mHelper->executableExists()) {
    HX_LOG(hx::LogError) << "Process " << mHelper->executablePath() << " does not exist";
    return onInitFail(hx::hx_ProcessDoesNotExists);
  }
  const int port = hx::threading::unix_tools::findNextIpv4ListeningPort(cFirstPort, cEndPort);
  if (port < 0) {
    HX_LOG(hx::LogError) << "No free port to listen to";
    return onInitFail(hx::sl_AddrInUse);
  }
  mHelper->setListeningAddress("127.0.0.1", port);
  mHelper->generateServerPassword();
  if (mHelper->run() != hx::NoError) {
    HX_LOG(hx::LogError) << "Could not execute process";
    return onInitFail(hx::hx_CouldNotExecuteProcess);
  }
  // Both go through the life token: after shutdown the probe writes
  // nothing, which ends the wait (hx_Quit) without reaching the service.
  hx::threading::unix_tools::waitUntilNotAsync(
      getThreadInfo(),
      guarded<hx::ErrorID*>(mSelf, [](VncServerServiceImpl& self, hx::ErrorID* status) { self.serverIsListening(status); }),
      hx::hx_ServiceAlreadyRunning, hx::time::time_ms() + gListenDeadlineMs,
      guarded<hx::ErrorID>(mSelf, [](VncServerServiceImpl& self, hx::ErrorID result) { self.onVncServerListening(result); }));
}

void VncServerServiceImpl::serverIsListening(hx::ErrorID* status)
{
  if (!mHelper) {
    *status = hx::sl_WrongState;
    return;
  }
  // Only the helper's own word counts: another program may hold the port.
  if (mHelper->saysListening()) {
    *status = hx::NoError;
    return;
  }
  const hx::ErrorID running = mHelper->wait(true);
  *status = running == hx::hx_ServiceAlreadyRunning ? hx::hx_ServiceAlreadyRunning : hx::hx_ProcessDoesNotExists;
}

void VncServerServiceImpl::onVncServerListening(hx::ErrorID result)
{
  if (result == hx::hx_ProcessDoesNotExists) {
    HX_LOG(hx::LogError) << "VNC server helper ended before it listened";
    return onInitFail(result);
  }
  if (result == hx::sl_TimeOut) {
    HX_LOG(hx::LogError) << "VNC server helper did not listen within " << gListenDeadlineMs << " ms";
    return onInitFail(result);
  }
  if (result != hx::NoError) {
    HX_LOG(hx::LogError) << "VNC server helper: waiting for it to listen failed: " << result;
    return onInitFail(result);
  }
  mListening = true;
  mPoll = std::make_unique<hx::time::PeriodicTimer>();
  mPoll->start_wo_initialCall(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                                  this, &VncServerServiceImpl::pollHelper, getThreadInfo(), nullptr)),
                              gLivenessPollMs, "VncServerServiceImpl::pollHelper");
  // The local URL has appeared.
  notifyChange();
  onPortRedirectionChanged();
}

void VncServerServiceImpl::pollHelper()
{
  if (!mHelper || !mListening) return;
  mHelper->saysListening();
  if (mHelper->wait(true) == hx::hx_ServiceAlreadyRunning) return;
  HX_LOG(hx::LogError) << "VNC server helper ended";
  onInitFail(hx::hx_ProcessDoesNotExists);
}

void VncServerServiceImpl::onPortRedirectionChanged()
{
  if (!mListening) return;
  const bool wasWorking = mRedirectionWorking;
  const bool working = mPortRedirection && mPortRedirection->isWorking();
  mRedirectionWorking = working;
  if (!working) {
    const bool changed = !isEmpty(mServerUrl) || mRunning;
    mServerUrl = sl::Url();
    mRunning = false;
    if (changed) notifyChange();
    return;
  }
  if (mRunning || wasWorking) return;
  mPortRedirection->addRemotePortForwarding(
      localUrl(),
      guarded<const sl::Url&>(mSelf, [](VncServerServiceImpl& self, const sl::Url& url) {
        self.onRemoteForwardingSucceeded(url);
      }),
      guarded<hx::ErrorID>(mSelf, [](VncServerServiceImpl& self, hx::ErrorID error) {
        self.onRemoteForwardingFailed(error);
      }));
}

void VncServerServiceImpl::onRemoteForwardingSucceeded(const sl::Url& url)
{
  // An answer for a helper that has failed since points at nothing.
  if (!mListening) return;
  const bool changed = !mRunning || !url.equals(mServerUrl) || mLastError != hx::NoError;
  mRunning = true;
  mServerUrl = url;
  mLastError = hx::NoError;
  if (changed) notifyChange();
}

void VncServerServiceImpl::onRemoteForwardingFailed(hx::ErrorID error)
{
  if (!mListening) return;
  const bool changed = mRunning || !isEmpty(mServerUrl) || error != mLastError;
  mRunning = false;
  mServerUrl = sl::Url();
  mLastError = error;
  if (changed) notifyChange();
}

void VncServerServiceImpl::onInitFail(hx::ErrorID error)
{
  stopPolling();
  mHelper.reset();
  const bool changed = !isEmpty(mServerUrl) || mListening || mRunning || error != mLastError;
  mServerUrl = sl::Url();
  mLastError = error;
  mListening = false;
  mRunning = false;
  if (changed) notifyChange();
}

void VncServerServiceImpl::stopPolling()
{
  // Only stopped here: a call already posted finds no helper, and the timer
  // is not destroyed from inside its own call.
  if (mPoll) mPoll->stopTimer();
}

void VncServerServiceImpl::stopHelper()
{
  mHelper->stop();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(gStopWaitMs);
  while (mHelper->wait(true) == hx::hx_ServiceAlreadyRunning) {
    if (std::chrono::steady_clock::now() >= end) {
      HX_LOG(hx::LogError) << "VNC server helper did not end within " << gStopWaitMs << " ms after stop; ending it";
      mHelper->kill();
      return;
    }
    std::this_thread::sleep_for(cStopProbe);
  }
}

}  // namespace service
