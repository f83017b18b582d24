// The shared session file: its lines, a planted link, and whole lines when
// several processes append at the same moment.
#include "log/FullLog.h"
#include "log/SessionLog.h"
#include "support/LogCapture.h"
#include "support/LogTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using hx::FullLog;
using hx::SessionLog;
using hx::testsupport::readFile;
using hx::testsupport::tempPath;

// Points the session file into a folder of the test's own.
class SessionFolder {
public:
  explicit SessionFolder(const std::string& name, const std::string& logFile = "log 1.txt")
      : folder(tempPath(name) + "/")
  {
    ::mkdir(folder.c_str(), 0755);
    FullLog::gLogDirectory = folder;
    FullLog::gLogFile = logFile;
  }
  ~SessionFolder()
  {
    FullLog::gLogDirectory.clear();
    FullLog::gLogFile.clear();
  }
  SessionFolder(const SessionFolder&) = delete;
  SessionFolder& operator=(const SessionFolder&) = delete;
  std::string file() const { return folder + "sessions.txt"; }
  std::string folder;
};

TEST(SessionLog, LinesDescribeTheProcessAndAreAppended)
{
  SessionFolder session("lines");
  const mode_t previous = ::umask(022);
  SessionLog::reportStartSession();
  SessionLog::reportStopSession();
  ::umask(previous);
  struct stat status {};
  ASSERT_EQ(::stat(session.file().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);

  std::istringstream lines(readFile(session.file()));
  std::string start, stop, extra;
  ASSERT_TRUE(std::getline(lines, start));
  ASSERT_TRUE(std::getline(lines, stop));
  EXPECT_FALSE(std::getline(lines, extra));
  ASSERT_EQ(start.rfind("start session: ", 0), 0u) << start;
  ASSERT_EQ(stop.rfind("stop session: ", 0), 0u) << stop;
  EXPECT_EQ(start.substr(15), stop.substr(14));
  const std::string pid = "', process: " + std::to_string(::getpid()) + " elevated; build: ";
  EXPECT_NE(start.find("; session: "), std::string::npos) << start;
  EXPECT_NE(start.find("; user: '/"), std::string::npos) << start;
  EXPECT_NE(start.find(pid), std::string::npos) << start;
  EXPECT_NE(start.find(", (release); log file: 'log 1.txt'"), std::string::npos) << start;
}

// The log folder is open to every user. What another user plants under the
// file's name gets no line, holds nothing up, and is logged once.
TEST(SessionLog, WhatIsPlantedAtTheFileGetsNoLine)
{
  const std::string victim = tempPath("victim");
  const std::string plantedText = "planted\n";
  int reader = -1;
  const struct {
    const char* name;
    bool needsRoot;
    std::function<bool(const SessionFolder& session)> plant;
    bool keepsText;  // what the name leads to keeps the planted text
    const char* logged;
  } cases[] = {
      {"link", false,
       [&](const SessionFolder& session) {
         std::ofstream(victim) << plantedText;
         return ::symlink(victim.c_str(), session.file().c_str()) == 0;
       },
       true, "it is a symbolic link"},
      // Nobody reads it: an open that waits for a reader would never return.
      {"fifo", false, [&](const SessionFolder& session) { return ::mkfifo(session.file().c_str(), 0666) == 0; },
       false, "it is no regular file"},
      // Somebody reads it: the lines would arrive there.
      {"fifo with a reader", false,
       [&](const SessionFolder& session) {
         if (::mkfifo(session.file().c_str(), 0666) != 0) return false;
         reader = ::open(session.file().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
         return reader >= 0;
       },
       false, "it is no regular file"},
      {"foreign", true,
       [&](const SessionFolder& session) {
         // As the log folder is: open to every user.
         ::chmod(session.folder.c_str(), 0777);
         return norvale::testing::writeFileAsAnotherUser(session.file(), plantedText, 0666);
       },
       true, "it belongs to another user"},
  };
  ::alarm(30);  // a blocked open fails the test instead of hanging it
  for (const auto& c : cases) {
    if (c.needsRoot && ::geteuid() != 0) continue;  // another user's file needs root to make
    SessionFolder session(std::string("planted ") + c.name);
    ASSERT_TRUE(c.plant(session)) << c.name;
    norvale::testing::LogCapture log;
    EXPECT_EQ(SessionLog::prepareAndOpenSessionLog(), -1) << c.name;
    SessionLog::reportStartSession();
    SessionLog::reportStopSession();
    const auto lines = log.linesWith("session log '" + session.file() + "' not written: ");
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_NE(lines[0].text.find(c.logged), std::string::npos) << lines[0].text;
    if (c.keepsText) {
      EXPECT_EQ(readFile(session.file()), plantedText) << c.name;
    }
    if (reader >= 0) {
      char byte;
      EXPECT_LE(::read(reader, &byte, 1), 0) << "a line went into the FIFO";
      ::close(reader);
      reader = -1;
    }
  }
  ::alarm(0);
}

TEST(SessionLog, AMissingFolderWritesNothing)
{
  FullLog::gLogDirectory = tempPath("missing/");
  EXPECT_EQ(SessionLog::prepareAndOpenSessionLog(), -1);
  SessionLog::reportStartSession();
  struct stat status {};
  EXPECT_NE(::stat(tempPath("missing").c_str(), &status), 0);
  FullLog::gLogDirectory.clear();
}

TEST(SessionLog, LinesOfConcurrentProcessesStayWhole)
{
  // Long lines: a line handed over in parts would show mixed text.
  const std::string logFile(6000, 'n');
  SessionFolder session("concurrent", logFile);
  constexpr int cChildren = 6;
  constexpr int cLines = 150;
  std::vector<pid_t> children;
  for (int c = 0; c < cChildren; ++c) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0; i < cLines; ++i) SessionLog::reportStartSession();
      ::_exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::istringstream lines(readFile(session.file()));
  std::map<std::string, int> perProcess;
  std::string line;
  int total = 0;
  const std::string tail = "; log file: '" + logFile + "'";
  while (std::getline(lines, line)) {
    ++total;
    ASSERT_EQ(line.rfind("start session: ", 0), 0u) << line.substr(0, 80);
    ASSERT_EQ(line.size() - line.rfind(tail), tail.size()) << "a line ends with its own log file";
    ASSERT_EQ(line.find("start session: ", 1), std::string::npos) << "two lines in one";
    const std::size_t at = line.find("', process: ") + 12;
    ++perProcess[line.substr(at, line.find(' ', at) - at)];
  }
  EXPECT_EQ(total, cChildren * cLines);
  ASSERT_EQ(perProcess.size(), static_cast<std::size_t>(cChildren));
  for (const auto& [pid, count] : perProcess) EXPECT_EQ(count, cLines) << pid;
}

}  // namespace
