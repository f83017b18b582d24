#include "Log.h"

#include "ErrorMessage.h"
#include "FileTesting.h"
#include "TestFolders.h"
#include "TunnelTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <thread>

namespace {

using tunneltest::LogCapture;

using norvale::testing::readFile;

TEST(TunnelLog, LineHasLabelBaseNameLineAndSpacedTexts)
{
  LogCapture log;
  tx::log("/src/libtunnel/Forwarder.cpp", 42, tx::Info, "Read", 5, std::string(), 7);
  tx::log("Plain.cpp", 7, tx::Error, std::string("Proxy settings: "), "host");
  tx::log("a/b\\c\\Deep.cpp", 1, tx::Warn, -12, 3000000000u, 'x');
  tx::log("x.cpp", 9, tx::Notice, std::string());
  tx::log("y.cpp", 3, tx::Debug, tx::ErrorMessage(tx::error::ConnectFailed, "Connection refused"));
  const std::vector<std::string> expected = {
      "[  Info][Forwarder.cpp:42] Read 5 7",
      "[ Error][Plain.cpp:7] Proxy settings:  host",
      "[  Warn][Deep.cpp:1] -12 3000000000 x",
      "[Notice][x.cpp:9] ",
      "[ Debug][y.cpp:3] Err 9 Connection refused",
  };
  EXPECT_EQ(log.lines(), expected);
}

TEST(TunnelLog, MinimumLevelFiltersLines)
{
  struct Case {
    int minimum;
    std::vector<int> written;
  } cases[] = {
      {0, {0, 1, 2, 3, 4, 7}},
      {4, {4, 7}},
      {5, {7}},
      {9, {}},
  };
  for (const Case& c : cases) {
    LogCapture log;
    tx::setMinLogLevel(c.minimum);
    for (int level : {0, 1, 2, 3, 4, 7})
      tx::log("f.cpp", level, static_cast<tx::LogLevel>(level), "x");
    std::vector<int> written;
    for (const std::string& line : log.lines())
      written.push_back(std::stoi(line.substr(line.find(':') + 1)));
    EXPECT_EQ(written, c.written) << "minimum " << c.minimum;
  }
}

TEST(TunnelLog, UnknownLevelIsLabelledUnknown)
{
  LogCapture log;
  tx::log("f.cpp", 1, static_cast<tx::LogLevel>(7), "odd");
  tx::log("f.cpp", 2, static_cast<tx::LogLevel>(100), "odd");
  tx::setMinLogLevel(-5);
  tx::log("f.cpp", 3, static_cast<tx::LogLevel>(-1), "odd");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"[Unknown][f.cpp:1] odd", "[Unknown][f.cpp:2] odd",
                                                   "[Unknown][f.cpp:3] odd"}));
}

TEST(TunnelLog, SameFileNameKeepsTheFileOpenAndUntruncated)
{
  LogCapture log;
  TX_LOG(tx::Info, "first");
  EXPECT_TRUE(tx::setLogfile(log.path()));
  TX_LOG(tx::Info, "second");
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_NE(log.lines()[0].find("first"), std::string::npos);
}

TEST(TunnelLog, ReopeningAFileTruncatesIt)
{
  const std::string path = norvale::testing::testFolder() + "/again.log";
  ASSERT_TRUE(tx::setLogfile(path));
  TX_LOG(tx::Info, "old line");
  EXPECT_FALSE(tx::setLogfile(""));
  ASSERT_TRUE(tx::setLogfile(path));
  TX_LOG(tx::Info, "new line");
  EXPECT_FALSE(tx::setLogfile(""));
  const std::string text = readFile(path);
  EXPECT_EQ(text.find("old line"), std::string::npos);
  EXPECT_NE(text.find("new line"), std::string::npos);
}

TEST(TunnelLog, MissingFolderFailsAndLinesGoToStandardError)
{
  const std::string path = norvale::testing::testFolder() + "/no/such/folder/t.log";
  EXPECT_FALSE(tx::setLogfile(path));
  testing::internal::CaptureStderr();
  TX_LOG(tx::Error, "Could not set log file", path);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("] Could not set log file " + path + "\n"), std::string::npos);
  tx::setLogfile("");
}

TEST(TunnelLog, EmptyNameClosesTheFileAndReturnsFalse)
{
  const std::string path = norvale::testing::testFolder() + "/closed.log";
  ASSERT_TRUE(tx::setLogfile(path));
  EXPECT_FALSE(tx::setLogfile(""));
  testing::internal::CaptureStderr();
  TX_LOG(tx::Info, "to stderr");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("to stderr"), std::string::npos);
  EXPECT_EQ(readFile(path), "");
}

bool isFifo(const std::string& path)
{
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// What another local user may plant at the log's name in a shared folder.
// Each is refused without blocking and left as it was, and the lines go to
// standard error.
TEST(TunnelLog, PlantedEntriesAtTheLogNameAreRefusedAndLeftAlone)
{
  using norvale::testing::inTestFolder;
  const std::string target = inTestFolder("target.txt");
  const std::string missing = inTestFolder("missing.txt");
  int fifoReader = -1;
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> plant;
    // Whether the planted entry and what it points to are as they were.
    std::function<bool(const std::string& path)> intact;
  };
  const std::vector<Case> cases = {
      {"link to a file of ours",
       [&](const std::string& path) {
         norvale::testing::writeFile(target, "keep");
         ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
       },
       [&](const std::string&) { return readFile(target) == "keep"; }},
      {"link to a missing name", [&](const std::string& path) { ASSERT_EQ(::symlink(missing.c_str(), path.c_str()), 0); },
       [&](const std::string&) { return !norvale::testing::entryExists(missing); }},
      {"FIFO nobody reads", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); },
       [](const std::string& path) { return isFifo(path); }},
      {"FIFO with a reader",
       [&](const std::string& path) {
         ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
         fifoReader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
         ASSERT_GE(fifoReader, 0);
       },
       [&](const std::string& path) {
         char byte = 0;
         return isFifo(path) && ::read(fifoReader, &byte, 1) <= 0;
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = inTestFolder("planted-" + std::to_string(n++) + ".log");
    c.plant(path);
    EXPECT_FALSE(tx::setLogfile(path));
    testing::internal::CaptureStderr();
    TX_LOG(tx::Info, "to stderr");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("to stderr"), std::string::npos);
    tx::setLogfile("");
    EXPECT_TRUE(c.intact(path));
  }
  if (fifoReader >= 0)
    ::close(fifoReader);
}

TEST(TunnelLog, AnotherUsersFileIsNeitherTruncatedNorWritten)
{
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to make a file of another user";
  const std::string path = norvale::testing::unprivilegedFolder() + "/tunnel.log";
  ASSERT_EQ(norvale::testing::runUnprivileged([&path]() {
              norvale::testing::writeFile(path, "theirs", 0666);
              return 0;
            }),
            0);
  EXPECT_FALSE(tx::setLogfile(path));
  TX_LOG(tx::Info, "not for their file");
  tx::setLogfile("");
  EXPECT_EQ(readFile(path), "theirs");
}

TEST(TunnelLog, LinesFromSeveralThreadsNeverInterleave)
{
  LogCapture log;
  const std::string text(200, 'q');
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&text, t]() {
      for (int i = 0; i < 200; ++i)
        TX_LOG(tx::Info, t, text, i);
    });
  }
  for (std::thread& t : threads)
    t.join();
  const std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 800u);
  for (const std::string& line : lines)
    ASSERT_NE(line.find(" " + text + " "), std::string::npos) << line;
}

}  // namespace
