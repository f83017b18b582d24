#include "threading/SessionQueries.h"

#include "ProcessTestSupport.h"
#include "support/LogCapture.h"
#include "threading/unix/SessionLayer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

namespace {

using namespace hx::threading;
using hx::threading::testing::ScopedLayer;
using norvale::testing::LogCapture;

class FakeSessionLayer : public posix::SessionLayer {
public:
  std::optional<SecuritySession> session;
  std::string console;
  bool windowServer = false;
  std::optional<std::string> login;

  bool securitySession(SecuritySession& out) override
  {
    if (!session) return false;
    out = *session;
    return true;
  }
  std::string consoleUser() override { return console; }
  bool windowServerRunning() override { return windowServer; }
  bool loginName(std::string& out) override
  {
    if (!login) {
      errno = ENXIO;
      return false;
    }
    out = *login;
    return true;
  }
};

struct Installed {
  Installed() : scope(&posix::setSessionLayer, fake) {}
  FakeSessionLayer fake;
  ScopedLayer<posix::SessionLayer> scope;
};

TEST(SessionQueries, CurrentSessionFollowsTheLogInSessionTheWindowServerAndTheConsole)
{
  using S = posix::SessionLayer::SecuritySession;
  const struct {
    const char* what;
    std::optional<S> session;
    bool windowServer;
    const char* console;
    int expected;
  } cases[] = {
      {"session unknown", std::nullopt, true, "alice", -1},
      {"no log-in, window server", S{4294967295u, false}, true, "alice", 0},
      {"no log-in, no window server", S{4294967295u, false}, false, "alice", -1},
      {"log-in window", S{3, true}, true, "LoginWindow", 0},
      {"nobody at the console", S{3, true}, true, "", 0},
      {"user at the console", S{3, true}, true, "alice", 3},
      {"no window server", S{5, true}, false, "", 5},
  };
  for (const auto& c : cases) {
    Installed installed;
    installed.fake.session = c.session;
    installed.fake.windowServer = c.windowServer;
    installed.fake.console = c.console;
    EXPECT_EQ(getCurrentSessionId(), c.expected) << c.what;
    EXPECT_EQ(translateSession(CurrentSessionId), c.expected) << c.what;
    EXPECT_EQ(isOnLoginWindow(), c.expected == 0 && c.windowServer && c.session && c.session->userLoggedIn)
        << c.what;
    EXPECT_EQ(isWindowServerRunning(), c.windowServer) << c.what;
  }
}

TEST(SessionQueries, OtherSessionsTranslateToZero)
{
  Installed installed;
  installed.fake.session = posix::SessionLayer::SecuritySession{8, true};
  for (int session : {int(InvalidSessionId), int(ActiveConsoleSessionId), int(SessionId3), 17})
    EXPECT_EQ(translateSession(session), 0) << session;
}

TEST(SessionQueries, SessionOfAnyProcessIsZeroAndSaysSoEachTime)
{
  LogCapture log;
  EXPECT_EQ(getSession(1), SessionId0);
  EXPECT_EQ(getSession(4711), SessionId0);
  EXPECT_EQ(log.lines().size(), 2u);
}

TEST(SessionQueries, UserIsTheLogInNameAndTheDomainStays)
{
  Installed installed;
  installed.fake.login = "alice";
  std::string user = "old";
  std::string domain = "WORKGROUP";
  EXPECT_EQ(getUserAndDomainFromSession(SessionId3, user, domain), hx::NoError);
  EXPECT_EQ(user, "alice");
  EXPECT_EQ(domain, "WORKGROUP");
  user = "old";
  EXPECT_EQ(getUserAndDomainFromProcess(4711, user, domain), hx::NoError);
  EXPECT_EQ(user, "alice");

  installed.fake.login.reset();
  user = "old";
  EXPECT_NE(getUserAndDomainFromSession(CurrentSessionId, user, domain), hx::NoError);
  EXPECT_EQ(user, "old");
  EXPECT_EQ(domain, "WORKGROUP");
}

}  // namespace
