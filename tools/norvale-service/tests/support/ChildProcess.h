#pragma once
// A program started by a test, with its standard output and standard error
// on pipes of their own. Every wait is bounded, and the destructor kills and
// reaps a child still running, so a broken test ends by itself.
#include <sys/types.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

namespace nsvc::test {

class ChildProcess {
public:
  enum Stream { Output, Errors };

  // Starts `words[0]` with the arguments after it (no shell); with `quiet`
  // its standard error goes to /dev/null. Throws std::runtime_error when
  // the pipes cannot be made.
  explicit ChildProcess(const std::vector<std::string>& words, bool quiet = false);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // How long a wait lasts unless told otherwise: a sanitized program that
  // starts on a machine running the whole suite in parallel can take many
  // seconds for its first line; a wait ends as soon as what it waits for comes.
  static constexpr std::chrono::milliseconds cDefaultWait = std::chrono::seconds(30);

  pid_t pid() const { return pid_; }
  // Ends the child's standard input (a pipe that stays open until then).
  void closeInput();
  // Writes `text` whole to the child's standard input; false when it
  // cannot (input closed, or the child has gone).
  bool writeInput(const std::string& text);
  void signal(int number) const;

  // Reads until `count` whole lines have come on `stream` (or it ends, or
  // the time is up) and returns the lines that came.
  std::vector<std::string> lines(Stream stream, std::size_t count,
                                 std::chrono::milliseconds timeout = cDefaultWait);
  // Reads until a whole line of `stream` matches `pattern` (searched);
  // true with the match and its groups in `groups`. Lines read on the way
  // stay in text().
  bool waitForLine(Stream stream, const std::regex& pattern, std::vector<std::string>* groups = nullptr,
                   std::chrono::milliseconds timeout = cDefaultWait);
  // Everything read so far from `stream`.
  const std::string& text(Stream stream) const { return streams_[stream].text; }

  // Waits for the exit and returns the status as waitpid gives it; a child
  // still running after `timeout` is killed and the test fails. What the
  // child wrote before it ended is read into text().
  int wait(std::chrono::milliseconds timeout = cDefaultWait);
  // The exit code after wait(), or -1 when the child did not exit normally.
  static int exitCode(int status);

private:
  struct Pipe {
    int fd = -1;
    std::string text;
    std::size_t linesTaken = 0;  // bytes of `text` already handed out as lines
  };
  // Reads what is there on both pipes for at most `slice`; false when both
  // have ended.
  bool readSome(std::chrono::milliseconds slice);

  pid_t pid_ = -1;
  int input_ = -1;
  bool reaped_ = false;
  Pipe streams_[2];
};

}  // namespace nsvc::test
