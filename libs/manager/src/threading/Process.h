#pragma once
// hx::threading::Process: the program's handle of an operating-system
// process. It starts a program that ProcessOptions describe, stands for a
// process that already runs (by its id), and starts a program with
// administrator rights.
//
// The child's id and its exit status live in the posix::ChildProcess base:
// children are started without a shell, with the argument vector the options
// give, and only the object that started a child collects its end. Destroying
// the object does not end the process.
//
// A process object is also a signal receiver (delegate::CallBack), so that
// signals can call its methods; its destructor cuts those connections first.
//
// Not locked; one thread at a time.
#include "delegate/CallBack.h"
#include "threading/ProcessLCI.h"
#include "threading/unix/ChildProcess.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace hx::threading {

class ProcessOptions;

class Process : public ProcessLCI, public posix::ChildProcess, public delegate::CallBack {
public:
  Process();
  // Stands for the process of that id, which this object did not start:
  // it can be asked about and terminated, never collected.
  explicit Process(long processId);
  ~Process() override;

  static boost::shared_ptr<Process> createProcessObj();

  // Starts the program of the options. NoError once it runs, with its id
  // held here; hx_CouldNotExecuteProcess when nothing started (no such
  // program, no right to execute it, no such working folder, a command line
  // beyond the options' limits), and then getReturnValue() gives the error
  // number, as the exit code of a child that failed at once would.
  ErrorID executeProcess(const ProcessOptions& options) override;
  // Starts the program as root: asks for administrator rights, removes an
  // earlier job of the label plistLabel and submits the job buildPlistFile
  // makes. NoError once the job was accepted; hx_CouldNotExecuteProcess when
  // the rights were refused or cancelled (nothing is submitted) or the job
  // was refused (logged). The held process id does not change.
  ErrorID executeAsAdmin(const ProcessOptions& options) override;
  // executeProcess with a copy of the options; the program runs as the
  // current user whatever user the options name.
  ErrorID executeAs(const ProcessOptions& options) override;
  // Not supported here: logs "Not supported", hx_NotSupportedFeature.
  ErrorID executeAsService(const char* serviceName, const char* displayName, const char* description,
                           const ProcessOptions& options) override;
  // Process handles and ids are set only by starting: these do nothing.
  void setProcessHandle(unsigned int handle) override;
  void setProcessId(long processId) override;
  // setProcessHandle(0).
  void resetProcess() override;
  // Kills the process at once (SIGKILL): 0, or -1 when there is no process
  // (no id, an id of 0 or below, an own child already collected) or the kill
  // failed.
  int terminate() override;
  // The held id (-1: none), as handle and as id.
  unsigned int getProcessHandle() const override;
  long getProcessId() const override;
  // True while the process runs; an ended process that was not reaped yet
  // counts as ended.
  bool isRunning() const override;
  // The exit code of the collected child: bits 8 to 15 of its exit status.
  int getReturnValue() const override;
  // Not known on this platform: always empty.
  virtual std::string getCreationDate() const;

  // The hook that runs a process under another account by relaunching this
  // program (the start-up controller installs it); null until then. Only
  // the start-up sets it, on the main thread, before other threads start.
  using TrampolineFoo = ErrorID (*)(Process& process, const ProcessOptions& options);
  static TrampolineFoo mTrampolineFoo;
};

}  // namespace hx::threading
