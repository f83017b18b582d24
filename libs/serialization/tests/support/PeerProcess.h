#pragma once
// The binary channel peer program (binary_channel_peer) started by a test:
// its arguments, the secrets it reads first from standard input, and every
// line it writes, kept from the start so that a test can ask whether a line
// ever came. Every wait is bounded; the destructor ends a peer still
// running (standard input closed, then killed if it does not end).
#include "support/ChildProcess.h"

#include <chrono>
#include <regex>
#include <string>
#include <vector>

namespace sl::testing {

class PeerProcess {
public:
#ifdef BINARY_CHANNEL_PEER_EXE
  // Starts the program at BINARY_CHANNEL_PEER_EXE with `arguments`, then
  // writes each secret as a line of its standard input.
  explicit PeerProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& secrets = {})
      : PeerProcess(BINARY_CHANNEL_PEER_EXE, arguments, secrets)
  {
  }
#endif
  // The same for another peer program of the tests that keeps these lines.
  PeerProcess(const std::string& program, const std::vector<std::string>& arguments,
              const std::vector<std::string>& secrets = {});
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // The port of its "listening" line; 0 when none came in time.
  unsigned short listeningPort();
  // True once a line matching `pattern` (searched) has come, looking at the
  // lines seen so far first; `groups` gets the match of the first such line.
  bool waitFor(const std::string& pattern, std::vector<std::string>* groups = nullptr,
               std::chrono::milliseconds limit = std::chrono::seconds(10));
  // The lines seen so far that match `pattern`, after reading what came.
  std::vector<std::string> linesMatching(const std::string& pattern);
  // Writes `command` as a line of its standard input, then waits for the
  // first line starting with `answer` that came after it; that line, empty
  // when none came within `limit`.
  std::string ask(const std::string& command, const std::string& answer,
                  std::chrono::milliseconds limit = std::chrono::seconds(15));
  // Writes `command` without waiting; the mark from which its answer counts.
  std::size_t send(const std::string& command);
  // The first line starting with `answer` since `mark`, after reading what
  // came without waiting; empty when none has come yet.
  std::string answerSince(std::size_t mark, const std::string& answer);
  // Reads what came meanwhile, so that a talkative peer never blocks.
  void pump();
  // Everything it wrote on standard output and standard error so far.
  std::string allOutput() const;
  // Ends it at once (SIGKILL) and reaps it.
  void kill();
  // Closes its standard input and waits for it; the exit code, -1 when it
  // did not exit by itself.
  int quit();
  pid_t pid() const { return mChild.pid(); }

  // The words of an answer line.
  static std::vector<std::string> wordsOf(const std::string& line);

private:
  void take(std::chrono::milliseconds slice);

  nsvc::test::ChildProcess mChild;
  std::vector<std::string> mLines;
  bool mEnded = false;
};

}  // namespace sl::testing
