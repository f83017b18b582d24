#pragma once
// sl::HTTP_Tunnel: the program's own tunnel client (tx::TunnelClientApp) run
// inside the process on a thread of its own, "HTTP_Tunnel". The client
// listens on a loopback entry port (16000, or the next free one above it)
// and carries every connection made there through HTTP(S) POST requests to
// the service's tunnel gateway, which connects it on to the destination.
// The SSH network starts it when ssh cannot reach the server directly and
// runs ssh through the entry address.
//
// Thread rule: the tunnel belongs to the thread that constructs it (a thread
// with a queue; the layer timer must run), its owner. Every operation is
// called there and every callback runs there. The tunnel client runs on the
// tunnel thread; the owner reaches it only by posting into its event loop.
// The waits of start, stop and exit keep running the owner's queued calls,
// so callbacks may arrive while one of them is waiting.
//
// Bad input: a start while a tunnel is starting, or still running after the
// start wait, gets sl_WrongState through its own onResult and leaves the
// running tunnel, its last error and its end alone; arguments the tunnel client rejects end as hx_WrongParameter.
// A stop while nothing runs does nothing. Calls before init or after exit
// are not supported (the program never makes them).
//
// The operations the SSH network uses are virtual, so that its tests can
// put a scripted tunnel in its place.
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"
#include "policies/SingleThreadPolicy.h"
#include "transport/ProxyProperty.h"
#include "transport/Url.h"

#include <boost/function.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hx::threading {
class ThreadObj;
}
namespace tx {
class TunnelClientApp;
struct Configuration;
}  // namespace tx

namespace sl {

class HTTP_Tunnel : public hx::delegate::CallBack, public hx::SingleThreadPolicy {
public:
  using StartedCallback = boost::function<void(const Url&)>;
  using ResultCallback = boost::function<void(hx::ErrorID)>;

  // The values of one start, shared with the tunnel thread for that start
  // and all its restarts on higher entry ports.
  class TunnelProperties : public hx::smart_ptr::Obj {
  public:
    TunnelProperties(const Url& gateway, const Url& destination, const ProxyProperty& proxy);

    Url mEntry;  // 127.0.0.1:16000 at first
    Url mGateway;
    Url mDestination;
    ProxyProperty mProxy;
  };

  static constexpr char cThreadName[] = "HTTP_Tunnel";
  static constexpr unsigned cFirstEntryPort = 16000;
  // Restarts on a busy entry port end here: a busy 65535 is reported.
  static constexpr unsigned cLastEntryPort = 65535;
  // How long a stop is deferred after it was asked for.
  static constexpr int cStopDelayMs = 500;
  // How long a start waits for a running tunnel to end.
  static constexpr unsigned cDefaultStartWaitMs = 5000;

  HTTP_Tunnel();
  // Drops every signal connection. A tunnel thread still there (no exit)
  // has its tunnel client stopped and is joined, so nothing outlives the
  // object; nothing is reported.
  ~HTTP_Tunnel() override;
  HTTP_Tunnel(const HTTP_Tunnel&) = delete;
  HTTP_Tunnel& operator=(const HTTP_Tunnel&) = delete;

  // Makes and starts the tunnel thread. Called once, before any start.
  virtual void init();
  // A start from the entry port 16000.
  virtual void start(const Url& gateway, const Url& destination, const ProxyProperty& proxy,
                     StartedCallback onStarted, ResultCallback onResult);
  // `onStarted` gets the entry address once the tunnel client listens;
  // `onResult` the end of the tunnel exactly once per start (after any
  // silent restarts on a busy entry port).
  void start(const SmartPtr<TunnelProperties>& properties, StartedCallback onStarted, ResultCallback onResult);
  // Ends a starting or running tunnel cStopDelayMs after it was asked for
  // (after the start has reached listening); the end goes to onResult as
  // sl_DisconnectByUser for that reason and sl_HTTP_TunnelConnectError for
  // any other. A second stop while one is pending keeps the first reason.
  virtual void stop(hx::ErrorID reason);
  // Ends a running tunnel with sl_DisconnectByUser and then the tunnel
  // thread; `done` runs on the owner thread after the thread was joined,
  // after the onResult of the last run.
  virtual void exit(boost::function<void()> done);

  virtual hx::ErrorID lastError() const { return mLastError; }
  // 0 idle, 1 starting, 2 running; 0 when not initialised.
  int state() const { return mInitialised ? mState : 0; }

  // The tunnel client's argument list.
  static std::vector<std::string> getTunnelStartParams(const SmartPtr<TunnelProperties>& properties);
  // The code of a tunnel client's return value; hx_UnknownLibError for a
  // value without one.
  static hx::ErrorID getTiremErrorId(int returnValue);
  static bool shallTryRestartTunnel(hx::ErrorID error) { return error == hx::sl_AddrInUse; }
  static void setNextEntryPort(const SmartPtr<TunnelProperties>& properties);

  // The start wait; tests shorten it. 0 puts the default back.
  static void setStartWaitMs(unsigned ms);

  // The tunnel client and its configuration while a tunnel runs (state 2);
  // null otherwise.
  tx::TunnelClientApp* tunnel() const { return mTunnel.get(); }
  const tx::Configuration* getTunnelConfiguration() const;

private:
  struct RunSlot;
  using Client = std::shared_ptr<tx::TunnelClientApp>;

  void deleteTunnelThread();
  void post2TunnelContext(const boost::function<void()>& call);

  // Tunnel thread: runs one tunnel client until it ends.
  static void operateHTTP_Tunnel(const std::shared_ptr<RunSlot>& slot, const SmartPtr<TunnelProperties>& properties,
                                 const boost::function<void(const Client&)>& onStartListening,
                                 const boost::function<void(hx::ErrorID, Client&)>& onStopListening);
  void onStarted(const Client& client, const SmartPtr<TunnelProperties>& properties,
                 const StartedCallback& onStarted);
  void onStopped(hx::ErrorID error, const Client& client, const SmartPtr<TunnelProperties>& properties,
                 const StartedCallback& onStarted, const ResultCallback& onResult);

  void waitWhileStarting();
  void stopTunnelContext(hx::ErrorID reason);
  void onStopTunnelContext(hx::ErrorID reason);
  void stopTimeOutTimer();
  void exitTunnelThread(const boost::function<void()>& done);

  Client mTunnel;
  hx::ErrorID mLastError = hx::NoError;
  int mState = 0;
  std::unique_ptr<hx::threading::ThreadObj> mThread;
  long mStopTimeOut = -1;
  bool mInitialised = false;
  // What the tunnel thread runs, for the destructor's stop.
  std::shared_ptr<RunSlot> mSlot;
  // Expires with the tunnel; posted calls and timers hold a weak reference.
  std::shared_ptr<int> mLife;
};

// The tunnel client's return values and their codes.
extern const std::map<int, hx::ErrorID> gHTTP_Tunnel2ErrorIDMap;

}  // namespace sl
