#include "threading/unix/SessionLayer.h"

#include "TestFolders.h"
#include "support/FileTesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utmpx.h>

namespace {

using hx::threading::posix::SessionLayer;

using norvale::testing::testFolder;

SessionLayer layerWith(const std::string& display)
{
  return SessionLayer({testFolder() + "/sessionid", testFolder() + "/X11", testFolder() + "/utmp"}, display);
}

using norvale::testing::writeFile;

void bindSocket(const std::string& path)
{
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  ::close(fd);
}

utmpx entry(short type, const char* user, const char* line, const char* host, pid_t pid)
{
  utmpx record{};
  record.ut_type = type;
  record.ut_pid = pid;
  std::strncpy(record.ut_user, user, sizeof record.ut_user);
  std::strncpy(record.ut_line, line, sizeof record.ut_line);
  std::strncpy(record.ut_host, host, sizeof record.ut_host);
  return record;
}

void writeUtmp(const std::vector<utmpx>& records)
{
  std::ofstream file(testFolder() + "/utmp", std::ios::binary);
  for (const auto& record : records) file.write(reinterpret_cast<const char*>(&record), sizeof record);
}

TEST(SessionLayer, ReadsTheAuditSession)
{
  auto layer = layerWith(":0");
  const struct {
    const char* content;
    bool ok;
    std::uint32_t id;
    bool loggedIn;
  } cases[] = {
      {"42", true, 42, true},
      {"7\n", true, 7, true},
      {"4294967295", true, 4294967295u, false},
      {"4294967296", false, 0, false},
      {"-1", false, 0, false},
      {"x", false, 0, false},
      {"", false, 0, false},
  };
  for (const auto& c : cases) {
    writeFile(testFolder() + "/sessionid", c.content);
    hx::threading::posix::SessionLayer::SecuritySession session;
    ASSERT_EQ(layer.securitySession(session), c.ok) << c.content;
    if (!c.ok) continue;
    EXPECT_EQ(session.id, c.id) << c.content;
    EXPECT_EQ(session.userLoggedIn, c.loggedIn) << c.content;
  }
  ::unlink((testFolder() + "/sessionid").c_str());
  hx::threading::posix::SessionLayer::SecuritySession session;
  EXPECT_FALSE(layer.securitySession(session));
}

TEST(SessionLayer, AWindowServerRunsWhenAnXSocketExists)
{
  auto layer = layerWith(":0");
  EXPECT_FALSE(layer.windowServerRunning()) << "no socket folder";
  ASSERT_EQ(::mkdir((testFolder() + "/X11").c_str(), 0700), 0);
  writeFile(testFolder() + "/X11/X0", "not a socket");
  bindSocket(testFolder() + "/X11/Xa");
  EXPECT_FALSE(layer.windowServerRunning());
  bindSocket(testFolder() + "/X11/X12");
  EXPECT_TRUE(layer.windowServerRunning());
}

TEST(SessionLayer, ConsoleUserIsTheLiveUserOfTheDisplay)
{
  std::string me;
  ASSERT_TRUE(layerWith(":0").loginName(me));
  const pid_t alive = ::getpid();
  const pid_t gone = 999999999;
  writeUtmp({
      entry(USER_PROCESS, "bob", "pts/1", "", alive),
      entry(USER_PROCESS, "carol", ":1", ":1", alive),
      entry(LOGIN_PROCESS, "LOGIN", ":0", "", alive),
      entry(USER_PROCESS, "alice", "tty7", ":0", alive),
      entry(USER_PROCESS, "mallory", ":0", ":0", gone),
  });
  EXPECT_EQ(layerWith(":0").consoleUser(), "alice");
  EXPECT_EQ(layerWith(":0.0").consoleUser(), "alice");
  EXPECT_EQ(layerWith("unix:1").consoleUser(), "carol");
  EXPECT_EQ(layerWith(":5").consoleUser(), me) << "nobody there: the current user";
  EXPECT_EQ(layerWith("remote:0").consoleUser(), me);
}

TEST(SessionLayer, NamesDisplaysOfThisMachine)
{
  EXPECT_EQ(SessionLayer::localDisplayName(":0"), ":0");
  EXPECT_EQ(SessionLayer::localDisplayName(":1.2"), ":1");
  EXPECT_EQ(SessionLayer::localDisplayName("unix:3"), ":3");
  EXPECT_EQ(SessionLayer::localDisplayName("host:0"), "host:0");
}

}  // namespace
