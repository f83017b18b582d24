// The log container: the file destination and its names, the console, the
// memory-log destination, cutting of long lines and the end of logging.
#include "log/FullLog.h"
#include "log/LogContainer.h"
#include "support/FileTesting.h"
#include "support/LogTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using hx::FullLog;
using hx::LogContainer;
using hx::testsupport::eventually;
using hx::testsupport::fileContains;
using hx::testsupport::HookRecorder;
using hx::testsupport::LoggingSession;
using hx::testsupport::readFile;
using hx::testsupport::tempPath;

using norvale::testing::writeFile;

TEST(LogContainer, FileLinesAreWrittenByTheContainersThread)
{
  const std::string path = tempPath("log 1.txt");
  HookRecorder hooks;
  LoggingSession session(hx::LogToFile | hx::LogToHooks, hx::LogInfo, path);
  ASSERT_TRUE(FullLog::IsToFile());
  EXPECT_EQ(FullLog::getLogFileName(), path);
  HX_LOG(hx::LogInfo) << "into the file";
  ASSERT_TRUE(eventually([&] { return fileContains(path, "into the file"); }));
  ASSERT_TRUE(hooks.waitFor("into the file"));

  const std::string text = readFile(path);
  EXPECT_LT(text.find(" \r\n"), text.find("LogInfo:")) << "the time-stamp line comes first: " << text;
  EXPECT_EQ(text.back(), '\n');
  // File and hooks are served by one thread, which is not the writer's.
  const auto line = hooks.lines().back();
  EXPECT_FALSE(pthread_equal(line.thread, pthread_self()));
  EXPECT_EQ(hx::cLogFlushPeriodMs, 250u);
}

TEST(LogContainer, LogExitWritesWhatIsStillQueued)
{
  const std::string path = tempPath("exit.txt");
  {
    LoggingSession session(hx::LogToFile, hx::LogVerbose, path);
    for (int i = 0; i < 500; ++i) HX_LOG(hx::LogVerbose) << "queued " << i << ";";
  }
  EXPECT_TRUE(fileContains(path, "queued 0;"));
  EXPECT_TRUE(fileContains(path, "queued 499;"));
}

TEST(LogContainer, AlternativeNamesInsertTheNumberBeforeTheExtension)
{
  struct Case {
    std::string path;
    int attempt;
    std::string expected;
  };
  const Case cases[] = {
      {"/x/log.txt", 0, "/x/log.txt"},       {"/x/log.txt", 1, "/x/log~1.txt"},
      {"/x/a.b.txt", 99, "/x/a.b~99.txt"},   {"/x.d/log", 2, "/x.d/log~2"},
      {"c:\\x.d\\log", 3, "c:\\x.d\\log~3"}, {"log", 4, "log~4"},
  };
  for (const Case& c : cases) EXPECT_EQ(LogContainer::alternativeName(c.path, c.attempt), c.expected) << c.path;
}

TEST(LogContainer, TakenNamesAreNeitherFollowedNorTruncated)
{
  const std::string path = tempPath("taken.txt");
  const std::string target = tempPath("precious");
  writeFile(path, "another process's log\n");
  writeFile(target, "precious data\n");
  ASSERT_EQ(symlink(target.c_str(), tempPath("taken~1.txt").c_str()), 0);
  ASSERT_EQ(symlink(tempPath("nowhere").c_str(), tempPath("taken~2.txt").c_str()), 0);

  {
    LoggingSession session(hx::LogToFile, hx::LogVerbose, path);
    EXPECT_EQ(FullLog::getLogFileName(), tempPath("taken~3.txt"));
    HX_LOG(hx::LogError) << "into the free name";
  }
  EXPECT_EQ(readFile(path), "another process's log\n");
  EXPECT_EQ(readFile(target), "precious data\n");
  struct stat info {};
  EXPECT_NE(lstat(tempPath("nowhere").c_str(), &info), 0);  // the dangling link was not followed either
  EXPECT_TRUE(fileContains(tempPath("taken~3.txt"), "into the free name"));
}

TEST(LogContainer, WithoutAnyFileLinesStillReachTheHooks)
{
  HookRecorder hooks;
  LoggingSession session(hx::LogToFile | hx::LogToHooks, hx::LogVerbose, tempPath("missing folder/log.txt"));
  EXPECT_TRUE(FullLog::IsToFile());
  HX_LOG(hx::LogError) << "no file anywhere";
  EXPECT_TRUE(hooks.waitFor("no file anywhere"));
  EXPECT_FALSE(fileContains(tempPath("missing folder/log~99.txt"), "no file"));
}

TEST(LogContainer, SetUpGivesTheFirstLineAndLearnsTheEnd)
{
  static std::atomic<int> ends{0};
  static std::atomic<pthread_t> endThread{};
  hx::log_detail::SetupHooks setup;
  setup.firstFileLine = [] { return std::string("client --enableLog 2 1 ***"); };
  setup.fileLogEnded = [] {
    ++ends;
    endThread = pthread_self();
  };
  hx::log_detail::setSetupHooks(setup);
  const std::string path = tempPath("first.txt");
  {
    LoggingSession session(hx::LogToFile, hx::LogVerbose, path);
    HX_LOG(hx::LogError) << "after the first line";
  }
  hx::log_detail::setSetupHooks({});
  const std::string text = readFile(path);
  EXPECT_EQ(text.rfind("client --enableLog 2 1 ***\n", 0), 0u) << text;
  EXPECT_NE(text.find("after the first line"), std::string::npos);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(pthread_equal(endThread, pthread_self()));
}

TEST(LogContainer, ConsoleLinesAreWrittenAtOnceAndNotQueued)
{
  const std::string capture = tempPath("stdout.txt");
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int fd = open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  dup2(fd, STDOUT_FILENO);
  close(fd);
  std::string seen;
  bool queued = true;
  {
    LoggingSession session(hx::LogToConsole, hx::LogVerbose);
    HX_LOG(hx::LogError) << "on the console";
    queued = FullLog::container()->hasScheduledLogEntries();
    seen = readFile(capture);
  }
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  EXPECT_FALSE(queued);
  EXPECT_NE(seen.find(" : on the console\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find(" \r\n"), std::string::npos);  // the time-stamp line
}

TEST(LogContainer, MemoryLogDestinationQueuesAndDiscards)
{
  LoggingSession session(hx::LogToZipMemory, hx::LogVerbose);
  LogContainer* container = FullLog::container();
  EXPECT_TRUE(FullLog::IsToZipMemory());
  container->SetLevel(hx::LogVerbose);
  {
    std::lock_guard<const hx::threading::Lockable> hold(*container);  // keeps the thread from draining
    HX_LOG(hx::LogError) << "kept for a moment";
    EXPECT_TRUE(container->hasScheduledLogEntries());
  }
  EXPECT_TRUE(eventually([&] { return !container->hasScheduledLogEntries(); }));
  EXPECT_FALSE(FullLog::WriteMemoryLog("x"));
}

TEST(LogContainer, ClearingTheFileBitClosesTheFile)
{
  const std::string path = tempPath("closed.txt");
  LoggingSession session(hx::LogToFile | hx::LogToHooks, hx::LogVerbose, path);
  HookRecorder hooks;
  HX_LOG(hx::LogError) << "before closing";
  ASSERT_TRUE(eventually([&] { return fileContains(path, "before closing"); }));
  FullLog::container()->SetMode(hx::LogToHooks);
  HX_LOG(hx::LogError) << "after closing";
  ASSERT_TRUE(hooks.waitFor("after closing"));
  EXPECT_FALSE(FullLog::IsToFile());
  EXPECT_FALSE(fileContains(path, "after closing"));
}

TEST(LogContainer, LongLinesAreCutAndLongFormatsShortenedAtBothEnds)
{
  HookRecorder hooks;
  LoggingSession session(hx::LogToHooks, hx::LogVerbose);
  HX_LOG(hx::LogPlain) << std::string(70000, 'x');
  // The format's middle is left out: 32768 characters from its start, 32766
  // from its end, and the result cut to the line limit.
  const std::string format = std::string(40000, 'a') + std::string(30000, 'b');
  FullLog::container()->Print(hx::LogError, format.c_str());
  ASSERT_TRUE(eventually([&] {
    const auto lines = hooks.lines();
    return std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.text.size() > 1000; }) == 2;
  }));
  std::vector<std::string> longLines;
  for (const auto& line : hooks.lines())
    if (line.text.size() > 1000) longLines.push_back(line.text);
  EXPECT_EQ(longLines[0], std::string(hx::cMaxLogLineLength, 'x'));
  ASSERT_EQ(longLines[1].size(), hx::cMaxLogLineLength);
  EXPECT_EQ(std::count(longLines[1].begin(), longLines[1].end(), 'b'), 29999);
}

}  // namespace
