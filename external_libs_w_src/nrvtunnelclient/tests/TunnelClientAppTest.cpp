#include "TunnelClientApp.h"

#include "RawHttpServer.h"
#include "TestFolders.h"
#include "TunnelTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <regex>
#include <sstream>
#include <thread>

namespace {

using namespace tunneltest;
using App = tx::TunnelClientApp;
using Words = std::vector<std::string>;

Words options(const Words& extra)
{
  Words words{"--listen", "127.0.0.1:0", "--logLevel", "0"};
  words.insert(words.end(), extra.begin(), extra.end());
  return words;
}

// The port of the "Listening on" line, or 0.
int listeningPort(const LogCapture& log)
{
  const std::regex line("Listening on 127\\.0\\.0\\.1 ([0-9]+)$");
  for (const std::string& text : log.matching("Listening on")) {
    std::smatch m;
    if (std::regex_search(text, m, line))
      return std::stoi(m[1]);
  }
  return 0;
}

TEST(TunnelClientApp, HelpPrintsTheOptionsAndRunsNothing)
{
  App app;
  testing::internal::CaptureStdout();
  const tx::ErrorMessage result = app.initConfiguration(Words{"--help"});
  const std::string help = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result.error, tx::error::NoError);
  EXPECT_NE(help.find("tunnelclient Options"), std::string::npos);
  EXPECT_NE(help.find("--caFile"), std::string::npos);
  bool listened = false;
  EXPECT_EQ(app.run([&listened]() { listened = true; }), App::ExitOk);
  EXPECT_FALSE(listened);
}

TEST(TunnelClientApp, MissingDestinationIsABadConfiguration)
{
  App app;
  const tx::ErrorMessage result = app.initConfiguration(Words{"--backend", "NrvPost"});
  EXPECT_EQ(result.error, tx::error::BadConfiguration);
  EXPECT_EQ(result.message, "Invalid configuration");
  EXPECT_EQ(result.history, "");
  bool listened = false;
  EXPECT_EQ(app.run([&listened]() { listened = true; }), App::ExitBadConfiguration);
  EXPECT_FALSE(listened);
}

TEST(TunnelClientApp, ListensOnTheChosenPortAndDumpsItsConnections)
{
  LogCapture log;
  App app;
  ASSERT_EQ(app.initConfiguration(options({"--dest", "127.0.0.1:1", "--backend", "Tcp"})).error, tx::error::NoError);
  app.dumpPeriodMs = 10;
  int port = 0;
  bool connected = false;
  // Stops once the dump has come three times (or after a generous limit):
  // a loaded machine may run the 10 ms timer only now and then.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::function<void()> stopOnceRepeated = [&]() {
    if (log.matching("No forwarded connections").size() >= 3 || std::chrono::steady_clock::now() > until)
      app.stop(App::ExitStoppedByUser);
    else
      app.context().postTimed(stopOnceRepeated, 10);
  };
  const int result = app.run([&]() {
    port = listeningPort(log);
    // The line comes before the callback, and the port takes connections.
    connected = connectLoopback(port).get() >= 0;
    app.context().postTimed(stopOnceRepeated, 10);
  });
  EXPECT_EQ(result, App::ExitStoppedByUser);
  EXPECT_GT(port, 0);
  EXPECT_TRUE(connected);
  const auto dumps = log.matching("No forwarded connections");
  ASSERT_FALSE(dumps.empty());
  EXPECT_NE(dumps[0].find("[  Info]"), std::string::npos) << dumps[0];
  EXPECT_GE(dumps.size(), 3u) << "the dump repeats";
}

TEST(TunnelClientApp, FirstNonZeroStopValueWins)
{
  struct Case {
    App::ReturnValues first;
    App::ReturnValues second;
    int result;
  };
  for (const Case& c : {Case{App::ExitStoppedByUser, App::ExitTunnelConnectFailed, 16},
                        Case{App::ExitOk, App::ExitTunnelConnectFailed, 3}, Case{App::ExitOk, App::ExitOk, 0}}) {
    App app;
    ASSERT_EQ(app.initConfiguration(options({"--dest", "127.0.0.1:1", "--backend", "Tcp"})).error,
              tx::error::NoError);
    // Posted from another thread, as the connection strategy does.
    const int result = app.run([&]() {
      std::thread([&app, c]() {
        app.context().post([&app, c]() {
          app.stop(c.first);
          app.stop(c.second);
        });
      }).join();
    });
    EXPECT_EQ(result, c.result);
  }
}

TEST(TunnelClientApp, SetUpFailuresEndTheRunAtOnce)
{
  struct Case {
    Words words;
    int result;
    std::string logged;
  };
  const std::string missingFolder = norvale::testing::testFolder() + "/missing/tunnel.log";
  const std::vector<Case> cases = {
      {{"--listen", "localhost:0", "--dest", "127.0.0.1:1", "--backend", "Tcp"}, 2, "Could not listen on address/port"},
      {{"--dest", "127.0.0.1:1", "--backend", "Tcp", "--logFile", missingFolder}, 1, "Could not set log file"},
  };
  for (const Case& c : cases) {
    App app;
    ASSERT_EQ(app.initConfiguration(c.words).error, tx::error::NoError);
    testing::internal::CaptureStderr();
    bool listened = false;
    const int result = app.run([&listened]() { listened = true; });
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.result);
    EXPECT_FALSE(listened);
    EXPECT_NE(errors.find(c.logged), std::string::npos) << errors;
  }
  tx::setLogfile("");
  tx::setMinLogLevel(0);
}

TEST(TunnelClientApp, FailedTunnelConnectEndsTheRunOnlyWhenAskedTo)
{
  struct Case {
    Words flags;
    RawAnswer answer;
    int result;
  };
  const std::vector<Case> cases = {
      {{"--dtuncon"}, {407, ""}, App::ExitProxyAuthFailed},
      {{"--dtuncon"}, {404, ""}, App::ExitTunnelConnectFailed},
      {{"--dtundestcon"}, {200, "FAILED refused"}, App::ExitDestinationFailed},
      // Not asked for: only that connection ends, and the run goes on.
      {{"--dtundestcon"}, {407, ""}, App::ExitStoppedByUser},
      {{"--dtuncon"}, {200, "FAILED"}, App::ExitStoppedByUser},
      {{"--dtuncon", "--dtundestcon"}, {200, "OK x"}, App::ExitStoppedByUser},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags[0] + " " + std::to_string(c.answer.status) + " " + c.answer.body);
    LogCapture log;
    App app;
    RawHttpServer gateway(app.context(), [&c](const RawRequest&) { return c.answer; });
    Words words = options({"--dest", "127.0.0.1:443", "--backend", "NrvPost", "--gateway", gateway.url()});
    words.insert(words.end(), c.flags.begin(), c.flags.end());
    ASSERT_EQ(app.initConfiguration(words).error, tx::error::NoError);
    std::thread client;
    const int result = app.run([&]() {
      const int port = listeningPort(log);
      // A local client; once its connection ends it stops the run as a
      // user would (a run already ended keeps its first value).
      client = std::thread([&app, port]() {
        Fd fd = connectLoopback(port);
        recvUntilEof(fd.get());
        app.context().post([&app]() { app.stop(App::ExitStoppedByUser); });
      });
    });
    client.join();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(log.contains("Could not connect, will exit now"), c.result != App::ExitStoppedByUser);
    EXPECT_TRUE(log.contains("Connect to destination failed for 1"));
  }
}

}  // namespace

namespace {

TEST(TunnelClientApp, CstdinTakesTheOptionsFromTheFirstLineOfStandardInput)
{
  struct Case {
    std::string input;
    tx::error::Error result;
  };
  for (const Case& c : {Case{"--dest '127.0.0.1:4711' --backend Tcp\n--help\n", tx::error::NoError},
                        Case{"--dest 127.0.0.1:4711 --backend\\q Tcp\n", tx::error::BadConfiguration},
                        Case{"--backend Tcp\n", tx::error::BadConfiguration}}) {
    SCOPED_TRACE(c.input);
    App app;
    std::istringstream input(c.input);
    std::streambuf* const standardInput = std::cin.rdbuf(input.rdbuf());
    const char* const argv[] = {"tunnelclient", "--cstdin"};
    const tx::ErrorMessage result = app.initConfiguration(2, argv);
    std::cin.rdbuf(standardInput);
    EXPECT_EQ(result.error, c.result);
    if (c.result == tx::error::NoError) {
      EXPECT_EQ(app.configuration().destPort, 4711);
      EXPECT_FALSE(app.configuration().help) << "only the first line counts";
    } else {
      EXPECT_EQ(app.run(boost::function<void()>()), App::ExitBadConfiguration);
    }
  }
}

}  // namespace
