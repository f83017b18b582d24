#pragma once
// service::VncServerServiceImpl: starts the VNC server helper once, on the
// first free port of 6000 to 6499 on 127.0.0.1 with a new password, waits
// until the helper itself says it listens (cListenDeadlineMs at most), then
// asks the "PortRedirectionService" for a server port forwarded to it, and
// again each time that service turns from not working to working while the
// helper listens.
//
// Start failures are final for this object (no restart): a missing helper
// ("Process <path> does not exist", hx_ProcessDoesNotExists), no free port
// ("No free port to listen to", sl_AddrInUse), a start error ("Could not
// execute process", hx_CouldNotExecuteProcess), a helper that ends before
// it listens (hx_ProcessDoesNotExists), one that does not listen in time
// (sl_TimeOut). A helper that ends after listening is noticed by a poll
// every cLivenessPollMs and fails the same way (hx_ProcessDoesNotExists).
// Each failure is logged at error level, kept as the last error, leaves
// both URLs empty and no helper, and is one change notification.
//
// A failed forwarding leaves the helper listening and the server URL empty;
// no new request follows until the port redirection stops working and works
// again. Only real changes of the server URL, the last error, the listening
// or the running state notify.
//
// Shutdown writes "stop" to the helper and waits up to cStopWaitMs for its
// end; a helper still running then is ended (SIGTERM through watchrun, the
// process base's SIGKILL after its grace period) and the fact logged. A
// wait for the helper to listen is cut at shutdown without reaching the
// service. The password reaches no log line.
//
// Thread rule: that of Service (the owning thread); the listening test, the
// liveness poll and the port redirection's answers run there. No lock.
#include "remoteAccess/vnc/unix/VncServerService.h"
#include "transport/Url.h"

#include <memory>

namespace hx::time {
class PeriodicTimer;
}

namespace service {

namespace app_sharing {
class VncProcess;
}

class PortRedirectionService;

class VncServerServiceImpl : public VncServerService {
public:
  static constexpr int cFirstPort = 6000;
  static constexpr int cEndPort = 6500;
  static constexpr unsigned cListenDeadlineMs = 20000;
  static constexpr unsigned cStopWaitMs = 5000;
  static constexpr unsigned cLivenessPollMs = 1000;

  // Tests shorten the waits; setTimings(cListenDeadlineMs, cStopWaitMs,
  // cLivenessPollMs) restores them. Set before the service is made.
  static void setTimings(unsigned listenDeadlineMs, unsigned stopWaitMs, unsigned livenessPollMs);

  VncServerServiceImpl();
  ~VncServerServiceImpl() override;

  void onCreationDone() override;
  void onShutdownBegin() override;

  sl::Url serverUrl() const override { return mServerUrl; }
  sl::Url localUrl() const override;
  hx::ErrorID lastError() const override { return mLastError; }
  bool isAlive() const override { return mAlive; }
  bool isRunning() const override { return mRunning; }
  bool isListening() const { return mListening; }

private:
  void startVncServer();
  void serverIsListening(hx::ErrorID* status);
  void onVncServerListening(hx::ErrorID result);
  void onPortRedirectionChanged();
  void onRemoteForwardingSucceeded(const sl::Url& url);
  void onRemoteForwardingFailed(hx::ErrorID error);
  void onInitFail(hx::ErrorID error);
  void pollHelper();
  void stopPolling();
  void stopHelper();

  hx::ErrorID mLastError = hx::NoError;
  sl::Url mServerUrl;
  bool mListening = false;
  bool mRunning = false;
  bool mRedirectionWorking = false;
  bool mAlive = false;
  std::unique_ptr<app_sharing::VncProcess> mHelper;
  SmartPtr<PortRedirectionService> mPortRedirection;
  std::unique_ptr<hx::time::PeriodicTimer> mPoll;
  // Cleared at shutdown: the listen wait and late answers find nobody.
  std::shared_ptr<VncServerServiceImpl*> mSelf;
};

}  // namespace service
