// What the SSH network keeps of its transitions: the step names, the
// connection properties, the route of an attempt and the history with its
// dump, on a clock the tests drive.
#include "transport/SSH_NetworkHistory.h"

#include "LogCapture.h"
#include "TimeTestSupport.h"
#include "log/FullLog.h"
#include "log/LogLevels.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using sl::SSH_NetworkHistory;
using State = SSH_NetworkHistory::ConnectState;
using Attempt = SSH_NetworkHistory::ConnectionArgsAndState;

SmartPtr<Attempt> attempt(const std::string& tunnel = {})
{
  SmartPtr<Attempt> a(new Attempt);
  sl::Url server("ssh://support.example:22");
  server.setLogin("tirem");
  a->mSSH_ServerUrl = sl::Url_w_SSH_Auth(server, "fingerprint", "server key", "client key");
  a->mHTTPS_GatewayUrl = sl::Url("https://gateway.example");
  a->mHTTP_GatewayUrl = sl::Url("http://gateway.example");
  if (!tunnel.empty()) a->mTunnelUrl = sl::Url(tunnel);
  a->mProxy.mAddress.mData = {"10.0.0.8", "3128"};
  a->mProxy.mBehaviour = sl::HAS_PROXY;
  return a;
}

std::string routeText(const sl::Route& route)
{
  std::ostringstream text;
  text << route;
  return text.str();
}

class SSH_NetworkHistoryTest : public ::testing::Test {
protected:
  std::string dump() const
  {
    std::ostringstream out;
    mHistory.dumpTransitionHistory(out);
    return out.str();
  }
  void after(int ms, hx::ErrorID error, State state)
  {
    mClock.advance(ms * 1000);
    mHistory.logTransition(error, state);
  }

  hx::time::testing::FakeWallClock mClock;
  SSH_NetworkHistory mHistory;
};

TEST(SSH_NetworkConnectState, NamesPrintAndReadBack)
{
  const std::pair<State, const char*> printed[] = {
      {SSH_NetworkHistory::Idle, "Idle"},
      {SSH_NetworkHistory::EstablishHTTPS_Tunnel, "EstablishHTTPS_Tunnel"},
      {SSH_NetworkHistory::TryEtablishHTTP_Tunnel, " TryEtablishHTTP_Tunnel"},
      {SSH_NetworkHistory::OnDisconnected, "OnDisconnected"},
      {static_cast<State>(23), "unknown ConnectState id (23)"},
      {SSH_NetworkHistory::cUndefinedState, "unknown ConnectState id (-1)"},
  };
  for (const auto& [state, text] : printed) {
    std::ostringstream out;
    out << state;
    EXPECT_EQ(out.str(), text);
  }
  struct Read {
    const char* text;
    bool ok;
    State value;
  };
  for (const Read& r : {Read{"  OnConnectSuccess", true, SSH_NetworkHistory::OnConnectSuccess},
                        Read{"RetryConnect tail", true, SSH_NetworkHistory::RetryConnect},
                        Read{" TryEtablishHTTP_Tunnel", false, SSH_NetworkHistory::Idle},
                        Read{"onConnectSuccess", false, SSH_NetworkHistory::Idle}}) {
    SCOPED_TRACE(r.text);
    std::istringstream in(r.text);
    State value = SSH_NetworkHistory::Idle;
    in >> value;
    EXPECT_EQ(!in.fail(), r.ok);
    EXPECT_EQ(value, r.value);
  }
}

TEST_F(SSH_NetworkHistoryTest, AFirstDirectSuccessWritesThreeLinesTheLastIncomplete)
{
  const SmartPtr<Attempt> a = attempt();
  mHistory.logTransition(hx::NoError, SSH_NetworkHistory::ConnectMain);
  after(5, hx::NoError, SSH_NetworkHistory::ConnectOverSSH_Tunnel);
  after(120, hx::NoError, SSH_NetworkHistory::OnConnectSuccess);
  mHistory.logRoute(a);

  const sl::Route route = SSH_NetworkHistory::createRouteFrom(*a);
  EXPECT_EQ(route.mMode, sl::DIRECT_SSL);
  EXPECT_TRUE(route.mUrl.equals(a->mSSH_ServerUrl.getUrl()));
  EXPECT_TRUE(route.mProxy.equals(a->mProxy));
  EXPECT_EQ(dump(), "step: ConnectMain, id: 0, duration: 5 ms, result: NoError\n"
                    "step: ConnectOverSSH_Tunnel, id: 1, duration: 120 ms, result: NoError, last used route: " +
                        routeText(route) +
                        "\n"
                        "step: OnConnectSuccess, id: 2");
  // Only the newest step again, nothing else.
  EXPECT_EQ(dump(), "step: OnConnectSuccess, id: 2");
  // The next attempt completes it.
  after(1000 - 1, hx::sl_TimeOut, SSH_NetworkHistory::ConnectMain);
  EXPECT_EQ(dump(), "step: OnConnectSuccess, id: 2, duration: 999 ms, result: sl_TimeOut\n"
                    "step: ConnectMain, id: 3");
}

TEST_F(SSH_NetworkHistoryTest, TheLogEntryIndentsTheLinesUnderItsHeader)
{
  mHistory.logTransition(hx::NoError, SSH_NetworkHistory::ConnectMain);
  after(7, hx::sl_ConnectionRefused, SSH_NetworkHistory::OnConnectFailed);
  norvale::testing::LogCapture log;
  const float tab = hx::FullLog::getTab();
  mHistory.dumpTransitionHistory();
  EXPECT_EQ(hx::FullLog::getTab(), tab);
  const auto lines = log.linesWith("SSH_Network::dumpTransitionHistory");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, hx::LogProfile);
  const std::string& text = lines[0].text;
  const std::string body = "SSH_Network::dumpTransitionHistory\n"
                           "    step: ConnectMain, id: 0, duration: 7 ms, result: sl_ConnectionRefused\n"
                           "    step: OnConnectFailed, id: 1";
  EXPECT_NE(text.find(body), std::string::npos) << text;
}

TEST_F(SSH_NetworkHistoryTest, AfterATunnelTheRouteIsHttpPost)
{
  const SmartPtr<Attempt> a = attempt("127.0.0.1:16000");
  mHistory.logTransition(hx::NoError, SSH_NetworkHistory::OnTunnelStarted);
  after(30, hx::NoError, SSH_NetworkHistory::OnConnectSuccess);
  mHistory.logRoute(a);
  const sl::Route route = SSH_NetworkHistory::createRouteFrom(*a);
  EXPECT_EQ(route.mMode, sl::HTTP_POST);
  // The gateway is not part of the route, the SSH server is.
  EXPECT_TRUE(route.mUrl.equals(a->mSSH_ServerUrl.getUrl()));
  EXPECT_EQ(dump(), "step: OnTunnelStarted, id: 0, duration: 30 ms, result: NoError, last used route: " +
                        routeText(route) + "\nstep: OnConnectSuccess, id: 1");
}

TEST_F(SSH_NetworkHistoryTest, ThirtyEntriesStayTheThirtyFirstPushesTheOldestOut)
{
  for (int i = 0; i < 30; ++i) mHistory.logTransition(hx::NoError, SSH_NetworkHistory::RetryConnect);
  SSH_NetworkHistory::History entries;
  mHistory.getStateHistory(entries);
  ASSERT_EQ(entries.size(), 30u);
  EXPECT_EQ(entries.front().mId, 0);
  mHistory.logTransition(hx::NoError, SSH_NetworkHistory::OnConnectFailed);
  entries.clear();
  mHistory.getStateHistory(entries);
  ASSERT_EQ(entries.size(), 30u);
  EXPECT_EQ(entries.front().mId, 1);
  EXPECT_EQ(entries.back().mId, 30);
  // What was pushed out is never written.
  EXPECT_EQ(dump().rfind("step: RetryConnect, id: 1, ", 0), 0u);
  EXPECT_TRUE(mHistory.logContainsState(SSH_NetworkHistory::OnConnectFailed));
  EXPECT_FALSE(mHistory.logContainsState(SSH_NetworkHistory::ConnectMain));
  EXPECT_EQ(mHistory.findFirstOf(SSH_NetworkHistory::OnConnectFailed)->mId, 30);
  EXPECT_TRUE(mHistory.findFirstOf(SSH_NetworkHistory::Idle) == mHistory.historyEnd());
}

TEST_F(SSH_NetworkHistoryTest, AfterAResetTheIdsGoOnAndTheNewEntriesAreWritten)
{
  mHistory.logTransition(hx::NoError, SSH_NetworkHistory::ConnectMain);
  after(1, hx::NoError, SSH_NetworkHistory::OnConnectFailed);
  dump();
  mHistory.resetTransitionHistory();
  // Nothing to attach a route to.
  mHistory.logRoute(attempt());
  EXPECT_EQ(dump(), "");
  after(1, hx::NoError, SSH_NetworkHistory::ConnectMain);
  EXPECT_EQ(dump(), "step: ConnectMain, id: 2");
}

TEST_F(SSH_NetworkHistoryTest, AStateWithoutANameIsWrittenByItsNumber)
{
  mHistory.logTransition(hx::NoError, static_cast<State>(42));
  after(0, hx::sl_TimeOut, SSH_NetworkHistory::Idle);
  EXPECT_EQ(dump(), "step: unknown ConnectState id (42), id: 0, duration: 0 ms, result: sl_TimeOut\n"
                    "step: Idle, id: 1");
}

TEST_F(SSH_NetworkHistoryTest, TheConnectionPropertiesFollowTheNewestAttempt)
{
  const SSH_NetworkHistory::ConnectionProperties before = mHistory.lastConnectionProperties();
  EXPECT_TRUE(before.mSSH_ServerUrl.getUrl().getServer().empty());
  EXPECT_TRUE(before.mTunnelUrl.getServer().empty());
  EXPECT_TRUE(before.mProxy.equals(sl::ProxyProperty()));

  const SmartPtr<Attempt> a = attempt("127.0.0.1:16001");
  mHistory.updateLastConnectionProperties(a);
  const SSH_NetworkHistory::ConnectionProperties p = mHistory.lastConnectionProperties();
  EXPECT_TRUE(p.mSSH_ServerUrl.getUrl().equals(a->mSSH_ServerUrl.getUrl()));
  EXPECT_EQ(p.mSSH_ServerUrl.getServerPublicKey(), "server key");
  EXPECT_TRUE(p.mHTTP_GatewayUrl.equals(a->mHTTP_GatewayUrl));
  EXPECT_TRUE(p.mHTTPS_GatewayUrl.equals(a->mHTTPS_GatewayUrl));
  EXPECT_EQ(p.mTunnelUrl.toStringAsIP(), "127.0.0.1:16001");
  EXPECT_TRUE(p.mProxy.equals(a->mProxy));
}

}  // namespace
