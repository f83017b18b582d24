#pragma once
// hx::platform::QuitSignalBridge: turns the termination signals the system
// sends at log-out and shut-down (SIGTERM, SIGHUP) into a quit of the Qt
// event loop, so that the program ends as if it had quit itself: the loop
// returns and QCoreApplication::aboutToQuit is emitted, on which objects
// mark themselves gone before the process ends.
//
// A signal handler may do next to nothing, so it only writes the signal's
// number into a pipe of the process (the self-pipe); a QSocketNotifier on
// the pipe's other end wakes the event loop, which then calls the quit
// action on the main thread. A signal that arrives before the loop runs
// waits in the pipe and quits the loop as soon as it starts. A forked child
// that has not yet replaced its image does not write into its parent's pipe:
// there the signal takes its default course.
//
// Threads: construct and destroy on the main thread while a Qt application
// object exists; one bridge at a time per process (a second one installs
// nothing and stays inactive). Destruction puts the previous handlers back.
#include <functional>
#include <memory>

class QSocketNotifier;

namespace hx::platform {

class QuitSignalBridge {
public:
  // Installs the handlers for SIGTERM and SIGHUP; `quit` runs on the main
  // thread, once per signal received, with the signal's number. When the
  // pipe or a handler cannot be made, the bridge stays inactive and the
  // signals keep their previous handling.
  explicit QuitSignalBridge(std::function<void(int signalNumber)> quit);
  QuitSignalBridge(const QuitSignalBridge&) = delete;
  QuitSignalBridge& operator=(const QuitSignalBridge&) = delete;
  ~QuitSignalBridge();

  // True when the handlers are installed.
  bool isActive() const { return mActive; }

private:
  void drain();

  std::function<void(int)> mQuit;
  std::unique_ptr<QSocketNotifier> mNotifier;
  int mReadEnd = -1;
  bool mActive = false;
};

}  // namespace hx::platform
