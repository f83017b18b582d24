#pragma once
// application::dm::platform::ProcessLiveness: whether a process whose id
// another process of the program wrote into the computer record still
// runs. The kernel decides: kill(pid, 0) succeeding, or refused for lack of
// rights, means the process exists; one that has ended but was not reaped
// (a zombie) counts as ended where its table entry can be read. A process
// that /proc does not show (mounted with hidepid, another user's) counts as
// running: the process list alone would take it for gone. Ids of 0 and
// below never run.
//
// Tests install a layer of their own (setProcessLiveness). Safe from any
// thread; install and restore only while nobody else asks.
namespace application::dm::platform {

class ProcessLiveness {
public:
  ProcessLiveness() = default;
  ProcessLiveness(const ProcessLiveness&) = delete;
  ProcessLiveness& operator=(const ProcessLiveness&) = delete;
  virtual ~ProcessLiveness();

  virtual bool isRunning(long pid);
};

// The installed layer (the real one unless a test installed another).
ProcessLiveness& processLiveness();
// Installs `layer` (nullptr: the real one) and returns the previous one,
// nullptr standing for the real one. The caller keeps ownership.
ProcessLiveness* setProcessLiveness(ProcessLiveness* layer);

}  // namespace application::dm::platform
