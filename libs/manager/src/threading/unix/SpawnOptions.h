#pragma once
// hx::threading::posix::SpawnOptions: what the process layer needs to start a
// child: the argument vector (given as one, or as a command-line text), the
// program file, the working folder, the standard handles and the environment,
// together with the size limits of the command line.
//
// A command-line text is split into arguments at blanks; a word that begins
// with a double or a single quote runs to the next quote of the same kind and
// loses both quotes, so "'/a b/tool' -x" gives "/a b/tool" and "-x". No shell
// is involved and nothing else is special. Where the arguments are known one
// by one, give them with setArgumentVector: they then reach the child exactly
// as they are.
//
// A plain value, not locked; one thread at a time.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace hx::threading::posix {

// The arguments of a command-line text as described above. Runs of blanks
// separate like one; a quote that is never closed is kept as a character.
std::vector<std::string> splitCommandLine(const std::string& text);

class SpawnOptions {
public:
  // A standard handle that the child takes over from the parent.
  static constexpr int kInheritHandle = -1;

  SpawnOptions(bool inheritEnvironment, std::size_t commandLineBufferSize, std::size_t environmentBufferSize,
               std::size_t maxEnvironmentEntries, std::size_t maxArguments);
  virtual ~SpawnOptions();
  SpawnOptions(const SpawnOptions&) = delete;
  SpawnOptions& operator=(const SpawnOptions&) = delete;

  // The command line made of the words joined with one blank each; it
  // replaces an argument vector given before.
  void setCommandLine(const std::vector<std::string>& words);
  // The child's arguments exactly as given (the first is the name the child
  // sees as its own); replaces a command line given before.
  void setArgumentVector(std::vector<std::string> arguments);
  // The command line as text (the argument vector joined with blanks when
  // one was given).
  std::string commandLine() const;
  // The arguments the child gets.
  std::vector<std::string> argumentVector() const;

  // The program file to execute; empty means the first argument.
  void setProcessName(const std::string& name);
  std::string processName() const;

  // Empty means the parent's working folder.
  void setWorkingDirectory(const std::string& folder);
  const std::string& workingDirectory() const { return mWorkingDirectory; }

  // File descriptors that become the child's standard input, output and
  // error; kInheritHandle keeps the parent's. The descriptors stay owned by
  // the caller and must stay open until the child has been started.
  void setHandles(int stdIn, int stdOut, int stdErr);
  int stdIn() const { return mStdIn; }
  int stdOut() const { return mStdOut; }
  int stdErr() const { return mStdErr; }

  bool inheritsEnvironment() const { return mInheritEnvironment; }
  // "NAME=value" entries for this child alone, on top of the parent's
  // environment (when inherited): an entry replaces the parent's entry of
  // the same name. The program's own environment never changes.
  void setEnvironmentEntries(std::vector<std::string> entries) { mEnvironmentEntries = std::move(entries); }
  const std::vector<std::string>& environmentEntries() const { return mEnvironmentEntries; }
  std::size_t commandLineBufferSize() const { return mCommandLineBufferSize; }
  std::size_t environmentBufferSize() const { return mEnvironmentBufferSize; }
  std::size_t maxEnvironmentEntries() const { return mMaxEnvironmentEntries; }
  std::size_t maxArguments() const { return mMaxArguments; }

  // True when the command line, with its terminator, fits the buffer and the
  // number of arguments stays within the maximum. A start with options that
  // do not fit fails rather than cutting arguments off.
  bool fitsLimits() const;

private:
  bool mInheritEnvironment;
  std::size_t mCommandLineBufferSize;
  std::size_t mEnvironmentBufferSize;
  std::size_t mMaxEnvironmentEntries;
  std::size_t mMaxArguments;
  std::string mCommandLine;
  std::vector<std::string> mArguments;
  bool mHasArgumentVector = false;
  std::string mProcessName;
  std::string mWorkingDirectory;
  std::vector<std::string> mEnvironmentEntries;
  int mStdIn = kInheritHandle;
  int mStdOut = kInheritHandle;
  int mStdErr = kInheritHandle;
};

}  // namespace hx::threading::posix
