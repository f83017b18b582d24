#pragma once
// hx::TiremApplicationBase: the one Qt application of the process joined
// with the foundation's thread model. It is the QObject whose slot works off
// the main thread's queue and, at the same time, the thread object of the
// main thread: constructing it makes the constructing thread the main
// thread, and from then on every call posted to that thread (from any
// thread) arms a zero-delay single-shot Qt timer, so the call runs inside
// the Qt event loop. exec() runs that loop until exit() ends it. It is a
// signal receiver too (hx::delegate::CallBack): its destruction first cuts
// every connection it has, so no signal reaches a half-destroyed object.
//
// Only the concrete classes are made (hx::TiremApplication on QApplication,
// hx::TiremCoreApplication on QCoreApplication); they construct the Qt
// application first, so Qt is ready when this base is built.
//
// A termination signal (SIGTERM, SIGHUP: log-out, shut-down) ends the event
// loop as exit(hx_Quit) does, so exec returns and aboutToQuit is emitted
// (unix/QuitSignalBridge.h); after destruction the signals take their
// previous course again.
//
// Threads: construct, exec and destroy on the main thread. Posting to it,
// exit() and registerHandlerAsync() are safe from any thread; the handler
// registry itself is changed only on the creator thread (registerHandler and
// unregisterHandler belong there).
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/Signal.h"
#include "threading/ThreadObj.h"

#include <QObject>

#include <boost/function.hpp>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <pthread.h>
#include <string>

namespace hx {

namespace platform {
class QuitSignalBridge;
}

// The organisation under which Qt keeps the settings of the program.
inline constexpr const char* cOrganizationName = "norvale Software (tirem)";
inline constexpr const char* cOrganizationDomain = "norvale-software.com";
// How long the end of the user's session waits, running the main thread's
// queued calls, before it announces the end.
inline constexpr unsigned cLeaveSessionWaitMs = 2000;

// The base is named in full: Qt casts by the name as written here.
class TiremApplicationBase : public QObject, public hx::threading::ThreadObj, public hx::delegate::CallBack {
  Q_OBJECT

public:
  using Handler = boost::function<void(int const&, bool)>;

  ~TiremApplicationBase() override;

  // Runs the Qt event loop on the calling (main) thread and returns what the
  // last exit() stored; NoError when the loop ended some other way.
  ErrorID exec();
  // Stores the result and ends the event loop; may be called again (the
  // last result wins) and from any thread, also before exec (which then
  // returns as soon as its loop has started). The result is not interpreted.
  void exit(ErrorID result);

  // The end of the user's session: logs it, runs the main thread's queued
  // calls for the leave-session wait, then emits the leave-session event of
  // the application object. On the main thread.
  void commitData();
  // The leave-session event; receivers on the main thread are called
  // directly, those on other threads through their queues.
  delegate::signal0<>& getLeaveSessionEvent() { return mLeaveSessionEvent; }
  // Shortens the leave-session wait (cLeaveSessionWaitMs); for tests.
  static void setLeaveSessionWaitMs(unsigned ms);

  // Registers `handler` for a message number and returns its handle (1, 2,
  // ... in order). One number may have several handlers.
  unsigned registerHandler(unsigned message, const Handler& handler);
  // Once per number, in list order; the handles in the same order.
  std::list<unsigned> registerHandler(const std::list<unsigned>& messages, const Handler& handler);
  // registerHandler from any thread: at once on the creator thread,
  // otherwise through the main thread's queue. The handle is not handed out.
  void registerHandlerAsync(unsigned message, const Handler& handler);
  // Removes the handler of that handle; 0 and unknown handles change nothing.
  void unregisterHandler(unsigned handle);
  void unregisterHandler(const std::list<unsigned>& handles);
  // Number of handlers registered for a message number.
  std::size_t handlerCount(unsigned message) const;

  // Windows-only services: nothing to do on this platform.
  void createMessageWindow() {}
  void destroyMessageWindow() {}
  void enableDragAndDropForElevatedStart() {}
  void subscribeWindowsSessionEvents() {}

  // The thread that constructed the application object.
  pthread_t getCreatorThreadId() const { return mCreatorThread; }
  // True when an application object exists and the calling thread is its
  // creator thread, the one that runs the Qt event loop. Safe from any thread.
  static bool isApplicationThread();

  // The body of the main thread's thread object: the Qt event loop.
  ErrorID OnBeginThread() override;

  // The one application base; null before its construction has finished
  // and after its destruction has begun. Written only on the main thread.
  static std::atomic<TiremApplicationBase*> mTiremApplicationBase;

protected:
  // Called by the concrete classes once their Qt application exists.
  explicit TiremApplicationBase(const std::string& applicationName);
  // The argument vector the concrete classes give Qt: the program's name
  // only, kept for the life of the process as Qt requires.
  static int& qtArgc();
  static char** qtArgv();

private Q_SLOTS:
  void triggerExecuteQueue();

private:
  using HandlerMap = std::multimap<unsigned, Handler>;

  std::atomic<ErrorID> mResult{NoError};
  const pthread_t mCreatorThread;
  HandlerMap mHandlers;
  std::map<unsigned, HandlerMap::iterator> mHandles;
  unsigned mNextHandle = 1;
  delegate::signal0<> mLeaveSessionEvent;
  std::unique_ptr<platform::QuitSignalBridge> mQuitBridge;
};

}  // namespace hx
