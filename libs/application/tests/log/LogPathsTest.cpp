// The names of one session's files: the session log name in local time
// (fixed zone and across a daylight-saving change), the file and folder
// names, the unique movie name, the system-information name on a driven
// clock, and session IDs that would leave the folder for session logs.
#include "domainmodel/log/LogPaths.h"

#include "support/SessionLogDoubles.h"
#include "support/TimeZone.h"
#include "time/Clock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using application::dm::LogPaths;
using application::testing::LogSession;
using application::testing::scratchFolder;
using application::testing::TimeZone;
using application::testing::utcSeconds;

using application::testing::kCentralEurope;

SmartPtr<LogSession> sessionAt(std::int64_t utc, const std::string& id = "12345678")
{
  SmartPtr<LogSession> session(new LogSession);
  session->created = application::dm::DateTime(utc, 250);
  session->sessionId = id;
  return session;
}

struct NameCase {
  const char* zone;
  std::int64_t utc;
  const char* name;
};

TEST(LogPaths, SessionLogNameIsTheLocalStartAtTheOffsetOfThatMomentAndTheId)
{
  const NameCase cases[] = {
      // 09:03:04 local on 7 May, in a zone without and with daylight saving.
      {"XST-3", utcSeconds(2026, 5, 7, 6, 3, 4), "2026-05-07-090304_12345678"},
      {kCentralEurope, utcSeconds(2026, 5, 7, 7, 3, 4), "2026-05-07-090304_12345678"},
      // Half an hour before and after the spring change at 01:00 UTC.
      {kCentralEurope, utcSeconds(2026, 3, 29, 0, 30, 0), "2026-03-29-013000_12345678"},
      {kCentralEurope, utcSeconds(2026, 3, 29, 1, 30, 0), "2026-03-29-033000_12345678"},
      // Winter time again: a January session in a summer process.
      {kCentralEurope, utcSeconds(2026, 1, 2, 23, 59, 59), "2026-01-03-005959_12345678"},
  };
  for (const NameCase& c : cases) {
    const TimeZone zone(c.zone);
    EXPECT_EQ(LogPaths::createSessionLogName(sessionAt(c.utc)), c.name) << c.zone << " " << c.utc;
  }
}

TEST(LogPaths, FilesLieInTheSessionFolderAndTheIndexInTheGivenFolder)
{
  const TimeZone zone("UTC0");
  const std::string logs = scratchFolder("logpaths");
  const LogPaths paths(logs, sessionAt(utcSeconds(2026, 5, 7, 9, 3, 4)));
  const std::string name = "2026-05-07-090304_12345678";
  EXPECT_EQ(paths.sessionLogName(), name);
  EXPECT_EQ(paths.logFile().GetCanonicalPath(), logs + "/" + name + "/" + name + ".xml");
  EXPECT_EQ(paths.relativeLogFilePath(), name + "\\" + name + ".xml");
  EXPECT_EQ(paths.recordingFile().GetCanonicalPath(), logs + "/" + name + "/" + name);
  EXPECT_EQ(paths.recordingSWF_FileName(), name + ".swf");
  EXPECT_EQ(paths.recordingWrapperFileName(), name + ".html");
  EXPECT_EQ(paths.indexFile().GetCanonicalPath(), logs + "/sessions10.xml");
  // Making the names creates nothing.
  EXPECT_FALSE(std::filesystem::exists(logs + "/" + name));
}

TEST(LogPaths, PlayerIsLookedForInTheWorkingDirectoryOfTheConstruction)
{
  const std::string logs = scratchFolder("logpaths");
  const std::string work = scratchFolder("player");
  char before[4096];
  ASSERT_NE(::getcwd(before, sizeof before), nullptr);
  ASSERT_EQ(::chdir(work.c_str()), 0);
  const LogPaths paths(logs, sessionAt(utcSeconds(2026, 5, 7, 9, 3, 4)));
  ASSERT_EQ(::chdir(before), 0);
  EXPECT_EQ(paths.embeddedPlayer().GetCanonicalPath(),
            std::filesystem::canonical(work).string() + "/recording_player.swf");
}

TEST(LogPaths, MovieNameAvoidsMoviesAlreadyInTheFolder)
{
  const TimeZone zone("UTC0");
  const std::string logs = scratchFolder("logpaths");
  const auto session = sessionAt(utcSeconds(2026, 5, 7, 9, 3, 4));
  const std::string name = "2026-05-07-090304_12345678";
  const std::string folder = logs + "/" + name + "/";
  std::filesystem::create_directories(folder);
  EXPECT_EQ(LogPaths(logs, session).recordingSWF_FileName(), name + ".swf");
  std::ofstream(folder + name + ".swf") << "movie";
  const LogPaths second(logs, session);
  EXPECT_EQ(second.recordingSWF_FileName(), name + "_1.swf");
  EXPECT_EQ(second.recordingWrapperFileName(), name + "_1.html");
  // A folder of that name counts as taken too.
  std::filesystem::create_directory(folder + name + "_1.swf");
  const LogPaths third(logs, session);
  EXPECT_EQ(third.recordingSWF_FileName(), name + "_2.swf");
  // A movie made later does not rename an existing LogPaths.
  std::ofstream(folder + name + "_2.swf") << "movie";
  EXPECT_EQ(third.recordingSWF_FileName(), name + "_2.swf");
}

std::int64_t gDrivenQs = 0;
std::int64_t drivenClock() { return gDrivenQs; }

TEST(LogPaths, SysinfoFilesOfTwoMomentsASecondApartDiffer)
{
  const TimeZone zone("UTC0");
  const std::string logs = scratchFolder("logpaths");
  const LogPaths paths(logs, sessionAt(utcSeconds(2026, 5, 7, 9, 3, 4)));
  const std::string folder = logs + "/" + paths.sessionLogName() + "/";
  gDrivenQs = utcSeconds(2026, 5, 7, 10, 11, 12) * 1000000;
  const hx::time::WallClock previous = hx::time::setWallClock(&drivenClock);
  const std::string first = paths.sysinfoFile().GetCanonicalPath();
  gDrivenQs += 1000000;
  const std::string second = paths.sysinfoFile().GetCanonicalPath();
  hx::time::setWallClock(previous);
  EXPECT_EQ(first, folder + paths.sessionLogName() + "_101112_SysInfo.nfo");
  EXPECT_EQ(second, folder + paths.sessionLogName() + "_101113_SysInfo.nfo");
}

TEST(LogPaths, SessionIdsThatNameOtherFoldersStayInsideTheLogFolder)
{
  const TimeZone zone("UTC0");
  const std::string logs = scratchFolder("logpaths");
  const struct {
    const char* id;
    const char* safe;
  } cases[] = {
      {"12345678", "12345678"},       {"ab-cd_EF", "ab-cd_EF"}, {"..", "__"},
      {"../../etc/x", "______etc_x"}, {"a/b", "a_b"},           {"  ", "__"},
      {"a\\b", "a_b"},                {"ü", "__"},
  };
  for (const auto& c : cases) {
    const LogPaths paths(logs, sessionAt(utcSeconds(2026, 5, 7, 9, 3, 4), c.id));
    const std::string name = std::string("2026-05-07-090304_") + c.safe;
    EXPECT_EQ(paths.sessionLogName(), name) << c.id;
    for (const hx::io::Path& file : {paths.logFile(), paths.recordingFile(), paths.sysinfoFile()})
      EXPECT_EQ(file.GetCanonicalPath().rfind(logs + "/" + name + "/", 0), 0u) << c.id << " " << file.GetCanonicalPath();
    EXPECT_EQ(paths.indexFile().GetCanonicalPath(), logs + "/sessions10.xml") << c.id;
  }
}

TEST(LogPaths, CreateLogDirectoryMakesTheMissingFoldersAndFailsBelowAFile)
{
  const std::string logs = scratchFolder("logpaths") + "/deeper/logs";
  const LogPaths paths(logs, sessionAt(utcSeconds(2026, 5, 7, 9, 3, 4)));
  EXPECT_EQ(paths.createLogDirectory(), hx::NoError);
  EXPECT_TRUE(std::filesystem::is_directory(paths.logDirectory().GetCanonicalPath()));
  EXPECT_EQ(paths.createLogDirectory(), hx::NoError);

  const std::string file = scratchFolder("logpaths") + "/plain";
  std::ofstream(file) << "not a folder";
  const LogPaths blocked(file + "/logs", sessionAt(utcSeconds(2026, 5, 7, 9, 3, 4)));
  EXPECT_NE(blocked.createLogDirectory(), hx::NoError);
}

}  // namespace
