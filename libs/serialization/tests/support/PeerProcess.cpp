#include "support/PeerProcess.h"

#include <chrono>
#include <csignal>
#include <limits>
#include <sstream>

namespace sl::testing {

namespace {
// How long a peer may take to end: a sanitized one on a loaded machine can
// need well over the child's default of 10 s to run its exit checks. The
// wait ends as soon as the peer has.
constexpr std::chrono::seconds cEndLimit{60};

std::vector<std::string> commandLine(const std::string& program, const std::vector<std::string>& arguments)
{
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}
}  // namespace

PeerProcess::PeerProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& secrets)
    : mChild(commandLine(program, arguments))
{
  for (const std::string& secret : secrets) mChild.writeInput(secret + "\n");
}

PeerProcess::~PeerProcess()
{
  if (!mEnded) quit();
}

void PeerProcess::take(std::chrono::milliseconds slice)
{
  for (std::string& line :
       mChild.lines(nsvc::test::ChildProcess::Output, std::numeric_limits<std::size_t>::max(), slice))
    mLines.push_back(std::move(line));
}

void PeerProcess::pump()
{
  take(std::chrono::milliseconds(1));
}

unsigned short PeerProcess::listeningPort()
{
  std::vector<std::string> groups;
  // A sanitized peer on a loaded machine may take a while to come up; the
  // limit costs nothing when the line comes early.
  if (!waitFor("^listening ([0-9]+)$", &groups, std::chrono::seconds(30))) return 0;
  return static_cast<unsigned short>(std::stoul(groups[1]));
}

bool PeerProcess::waitFor(const std::string& pattern, std::vector<std::string>* groups, std::chrono::milliseconds limit)
{
  const std::regex expression(pattern);
  const auto end = std::chrono::steady_clock::now() + limit;
  std::size_t looked = 0;
  for (;;) {
    for (; looked < mLines.size(); ++looked) {
      std::smatch found;
      if (std::regex_search(mLines[looked], found, expression)) {
        if (groups != nullptr) groups->assign(found.begin(), found.end());
        return true;
      }
    }
    if (mEnded || std::chrono::steady_clock::now() >= end) return false;
    take(std::chrono::milliseconds(20));
  }
}

std::string PeerProcess::ask(const std::string& command, const std::string& answer, std::chrono::milliseconds limit)
{
  const std::size_t from = send(command);
  const auto end = std::chrono::steady_clock::now() + limit;
  for (std::size_t looked = from;;) {
    for (; looked < mLines.size(); ++looked)
      if (mLines[looked].rfind(answer, 0) == 0) return mLines[looked];
    if (mEnded || std::chrono::steady_clock::now() >= end) return std::string();
    take(std::chrono::milliseconds(20));
  }
}

std::size_t PeerProcess::send(const std::string& command)
{
  pump();
  const std::size_t from = mLines.size();
  mChild.writeInput(command + "\n");
  return from;
}

std::string PeerProcess::answerSince(std::size_t mark, const std::string& answer)
{
  pump();
  for (std::size_t looked = mark; looked < mLines.size(); ++looked)
    if (mLines[looked].rfind(answer, 0) == 0) return mLines[looked];
  return std::string();
}

std::vector<std::string> PeerProcess::linesMatching(const std::string& pattern)
{
  pump();
  const std::regex expression(pattern);
  std::vector<std::string> found;
  for (const std::string& line : mLines)
    if (std::regex_search(line, expression)) found.push_back(line);
  return found;
}

std::string PeerProcess::allOutput() const
{
  return mChild.text(nsvc::test::ChildProcess::Output) + mChild.text(nsvc::test::ChildProcess::Errors);
}

std::vector<std::string> PeerProcess::wordsOf(const std::string& line)
{
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

void PeerProcess::kill()
{
  if (mEnded) return;
  mChild.signal(SIGKILL);
  mChild.wait(cEndLimit);
  mEnded = true;
  take(std::chrono::milliseconds(1));
}

int PeerProcess::quit()
{
  if (mEnded) return -1;
  mChild.closeInput();
  const int status = mChild.wait(cEndLimit);
  mEnded = true;
  take(std::chrono::milliseconds(1));
  return nsvc::test::ChildProcess::exitCode(status);
}

}  // namespace sl::testing
