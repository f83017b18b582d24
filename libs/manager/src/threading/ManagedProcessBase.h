#pragma once
// hx::threading::ManagedProcessBase: the base of the helper programs that the
// program runs as child processes (ssh, the VNC server helper, the SFTP
// server). A helper is never started directly but through the supervisor
// "watchrun" beside the program, which runs it, hands on standard input,
// output and error, passes SIGTERM on, exits with the helper's status and
// ends the helper when the program goes away.
//
// A subclass names the helper (executablePath) and appends its arguments
// (constructCall); the base starts the supervisor with the helper's path and
// those arguments as its argument vector, each item exactly one argument
// (no joining, splitting or quoting on the way, so blanks and quotes in a
// path, a user name or a host stay inside their argument). On request the
// helper's standard error is captured and its standard input fed through
// local socket pairs; standard output is always inherited.
//
// States: NOT_STARTED, RUNNING (run started the supervisor), START_FAILED,
// ENDED (waited for, killed or being destroyed). wait, kill and
// writeToProcess act only while RUNNING; run looks at no state and, called
// again, starts another supervisor and forgets the first. Every supervisor
// is collected once it ends (by wait, or in the background after kill and
// destruction), so none stays behind as a zombie. A helper that ignores
// SIGTERM is not left running: a supervisor asked to end (kill, destruction)
// that has not ended after the grace period is killed with SIGKILL.
//
// No lock: an object is used by its owner's thread only.
#include "ErrorID.h"
#include "threading/Process.h"
#include "threading/unix/SocketPipe.h"

#include <string>
#include <vector>

namespace hx::threading {

class CommandLineConstructor;

class ManagedProcessBase {
public:
  enum State : int {
    NOT_STARTED = 0,
    RUNNING = 1,
    START_FAILED = 2,
    ENDED = 3,
  };

  // Bytes read from the error output at a time.
  static constexpr int cStdErrReadBytes = 4095;
  // How long a supervisor sent SIGTERM may take to end before SIGKILL.
  static constexpr unsigned cKillGracePeriodMs = 3000;

  // Logs "Watchrun doesn't exist!" when the supervisor is missing; the
  // object is usable all the same (run then fails to start).
  ManagedProcessBase(bool captureStdErr, bool feedStdIn);
  // While RUNNING: as kill, without its result.
  virtual ~ManagedProcessBase();
  ManagedProcessBase(const ManagedProcessBase&) = delete;
  ManagedProcessBase& operator=(const ManagedProcessBase&) = delete;

  // The full path of the helper program.
  virtual std::string executablePath() const = 0;
  // Whether executablePath names an existing file or folder.
  virtual bool executableExists() const;
  // Puts the supervisor and the helper path first, lets constructCall append
  // the helper's arguments (its error is returned and nothing starts, the
  // state unchanged), opens the pipes asked for and starts the supervisor:
  // NoError and RUNNING, or the start's error (hx_CouldNotExecuteProcess)
  // and START_FAILED.
  virtual ErrorID run();
  // Collects the supervisor's end, without blocking when `doNotBlock`.
  // sl_WrongState unless RUNNING; hx_ProcessDoesNotExists when it cannot be
  // waited for; hx_ServiceAlreadyRunning while it still runs (only without
  // blocking; nothing changes). Otherwise the error output is read when it
  // is captured, mExitCode holds the exit status (128 plus the signal number
  // when a signal ended the supervisor itself), ENDED, NoError.
  virtual ErrorID wait(bool doNotBlock);
  // sl_WrongState unless RUNNING. Sends SIGTERM to the supervisor, takes
  // what the error output holds already (when captured), ENDED, NoError;
  // returns at once. mExitCode does not change; the end is collected in the
  // background, where a supervisor still running after the grace period is
  // killed with SIGKILL (and its helper with it).
  virtual ErrorID kill();
  // Appends the helper's own arguments, each item one argument; any error
  // stops run.
  virtual ErrorID constructCall(CommandLineConstructor* line) = 0;

  // Adds "name=value" to the environment of the helpers that run starts
  // from now on (the supervisor passes its environment on), on top of the
  // program's own, which stays as it is; a name given again replaces its
  // value. False, and nothing changes, for an empty name or one with "=" or
  // a NUL character, or a value with a NUL character.
  bool setEnvironmentEntry(const std::string& name, const std::string& value);
  // The entries set so far, in the order they were first set.
  const std::vector<std::string>& environmentEntries() const { return mEnvironment; }

  // The program's folder followed by "watchrun", as a canonical full path.
  std::string watchrunExecutablePath() const;
  // Closes the parent's copy of the error pipe's write end and replaces
  // mStdErrText with everything the read end holds now, read without
  // waiting in pieces of cStdErrReadBytes.
  void readAndCloseStdErr();
  // Writes the text to the helper's standard input in one write: NoError
  // when all of it was written; sl_WrongState unless RUNNING;
  // hx_CouldNotWriteFile for a short or failed write, when no input is fed,
  // or when the helper has closed its input (which never raises SIGPIPE).
  ErrorID writeToProcess(const std::string& text);
  // Deletes the file the text names, logging "Could not delete " and the
  // path when that fails, and empties the text; an empty text (or a null
  // pointer) changes nothing.
  static void deleteFileAndClearString(std::string* path);

  // Where the supervisor is looked for instead of the program's folder, for
  // a program whose supervisor lies elsewhere (the tests' build tree); empty
  // goes back to the program's folder. Set it before objects are made.
  static void setWatchrunFolder(const std::string& folder);
  // The grace period of kill and destruction from now on, for tests that
  // cannot wait cKillGracePeriodMs; 0 goes back to cKillGracePeriodMs.
  static void setKillGracePeriod(unsigned ms);

protected:
  int mState = NOT_STARTED;
  // The supervisor's process: its id and raw exit status.
  Process mChildProcess;
  // The supervisor's exit status, 0 until a wait saw it end.
  int mExitCode = 0;
  // The child's standard error is the write end.
  posix::SocketPipe mStdErrPipe;
  // The child's standard input is the read end.
  posix::SocketPipe mStdInPipe;
  // What the error pipe held, set by readAndCloseStdErr.
  std::string mStdErrText;
  bool mCaptureStdErr;
  bool mFeedStdIn;
  // "NAME=value" entries for the child alone.
  std::vector<std::string> mEnvironment;

private:
  void endRunning();
};

}  // namespace hx::threading
