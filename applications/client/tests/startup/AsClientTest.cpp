// The client start template over real processes: each case runs the entry
// point over the real template (as_client_probe, which prints what the
// template made) in the test's folders, on the offscreen platform, with a
// log-in session of its own. Other instances are played by further probes,
// by the service layer's IPC program, or by a lock the test takes itself.
// The registry's table and the exit step without a builder run in-process.
#pragma push_macro("emit")
#undef emit
#include "support/ConfigurationWorld.h"
#include "domainmodel/values/ModelEnumerations.h"
#include "process/ProcessRightToLifeObserver.h"
#include "startup/StartupStrategies.h"
#include "support/MainThreadQueue.h"
#include "domainmodel/values/DateTime.h"
#include "startup/AsClient.h"
#pragma pop_macro("emit")
#include "support/IpcPeers.h"

#include "TestFolders.h"

#include <QSettings>
#include <QString>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using client::testing::IpcPeer;
using application::controller::AsClient;

// The probes' log-in session.
constexpr std::uint32_t cProbeSession = 100111;
constexpr const char* cProductName = "com.norvale.client";
constexpr const char* cServerAddress = "https://127.0.0.1:9";

// The probe's lines of one run: the first value printed for each name.
struct AsClientProbeRun {
  std::string output;
  std::string errors;
  int status = -1;

  std::string value(const std::string& name) const
  {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind(name + " ", 0) == 0) return line.substr(name.size() + 1);
    return "<none>";
  }
  // The position of the first output line starting with `head`; npos when none.
  std::size_t at(const std::string& head) const
  {
    const std::size_t found = output.find("\n" + head);
    if (found != std::string::npos) return found;
    return output.rfind(head, 0) == 0 ? 0 : std::string::npos;
  }
  // Whether a log line (printed as "log <level>: <place> : <text>") holds `part`.
  bool logged(const std::string& part) const
  {
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("log ", 0) == 0 && line.find(part) != std::string::npos) return true;
    return false;
  }
};

// What the program published under the key of `privilege` in the per-user
// settings, read under the names its application object gives.
std::string publishedByProgram(norvale::PrivilegeOfProcess privilege, bool token = false)
{
  const QString organisation = QCoreApplication::organizationName();
  const QString application = QCoreApplication::applicationName();
  QCoreApplication::setOrganizationName(QStringLiteral("norvale Software (tirem)"));
  QCoreApplication::setApplicationName(QStringLiteral("norvale client"));
  const std::string key = ::service::endpointNameFrom(privilege);
  const std::string value =
      SettingsPersister::readUserSettingsInRegistry()->valueAsString(token ? ::service::tokenKeyOf(key) : key, "");
  QCoreApplication::setOrganizationName(organisation);
  QCoreApplication::setApplicationName(application);
  return value;
}

class AsClientProcess : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_NE(::getcwd(mBefore, sizeof mBefore), nullptr);
    ASSERT_EQ(::chdir(norvale::testing::testFolder().c_str()), 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("AS_CLIENT_PROBE_SESSION", std::to_string(cProbeSession).c_str(), 1);
    // The server on a closed loopback port, so that no run goes looking for
    // the built-in service hosts.
    setAllUsersValue("ServerAddress", cServerAddress);
  }
  void TearDown() override
  {
    unsetenv("AS_CLIENT_PROBE_STAY");
    for (int fd : mLocks) ::close(fd);
    ASSERT_EQ(::chdir(mBefore), 0);
  }

  // Starts a probe with `arguments`; `stay`: it runs until "quit" or until
  // the guard or the machine ends it.
  static std::unique_ptr<IpcPeer> start(const std::vector<std::string>& arguments, bool stay = false)
  {
    if (stay)
      setenv("AS_CLIENT_PROBE_STAY", "1", 1);
    else
      unsetenv("AS_CLIENT_PROBE_STAY");
    std::vector<std::string> words{AS_CLIENT_PROBE_EXE};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return std::make_unique<IpcPeer>(words);
  }
  static AsClientProbeRun finish(IpcPeer& probe)
  {
    AsClientProbeRun run;
    run.status = IpcPeer::exitCode(probe.wait());
    run.output = probe.text(IpcPeer::Output);
    run.errors = probe.text(IpcPeer::Errors);
    return run;
  }
  static AsClientProbeRun run(const std::vector<std::string>& arguments)
  {
    auto probe = start(arguments);
    return finish(*probe);
  }
  static bool waitForReady(IpcPeer& probe) { return probe.waitForLine(IpcPeer::Output, std::regex("^ready$")); }

  // Another process's lock of the probes' session and product for
  // `privilege`, held until the test ends.
  void holdLock(norvale::PrivilegeOfProcess privilege)
  {
    const std::string path = ::service::sessionMutexPath(cProbeSession, cProductName, privilege);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << path;
    mLocks.push_back(fd);
  }

  // The next update search of the settings a day ahead, as a search that
  // found nothing leaves it.
  static void putNextUpdateSearchADayAhead()
  {
    application::dm::DateTime next = application::dm::DateTime::Current();
    next.addMs(24L * 3600 * 1000);
    setAllUsersValue("nextSearchForUpdates", next.toISO8601_w_MS());
  }
  static void setAllUsersValue(const char* key, const std::string& value)
  {
    QSettings all(QString::fromStdString(application::testing::ConfigurationWorld::allUsersFile()),
                  QSettings::IniFormat);
    all.setValue(QString::fromUtf8(key), QString::fromStdString(value));
    all.sync();
    ASSERT_EQ(all.status(), QSettings::NoError);
  }

  char mBefore[4096] = {};
  std::vector<int> mLocks;
};

struct PrivilegeCase {
  norvale::PrivilegeOfProcess privilege;
  std::vector<std::string> options;
  int role;
  bool searchesNow;
  bool remoteHostUpdater;
  bool ui;
  // The working server: the settings' own, or the one of "gateway".
  const char* server;
};

TEST_F(AsClientProcess, ThePrivilegeDecidesRoleUpdaterAndUserInterface)
{
  const PrivilegeCase cases[] = {
      {norvale::STARTED_BY_USER_AS_INTERACTIVE, {}, 0, true, false, true, "https 127.0.0.1 9"},
      {norvale::STARTED_BY_SERVICE_AS_INTERACTIVE,
       {"--gateway", "127.0.0.1"},
       1,
       false,
       true,
       true,
       "https 127.0.0.1 443"},
      {norvale::STARTED_BY_SERVICE_AS_NON_INTERACTIVE, {"--gateway", "127.0.0.1"}, 1, false, false, false,
       "https 127.0.0.1 443"},
      {norvale::STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE, {}, 0, true, false, false, "https 127.0.0.1 9"},
  };
  for (const PrivilegeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "privilege " << c.privilege);
    // Each row from the same settings: the remote host's rows store their
    // working server.
    putNextUpdateSearchADayAhead();
    setAllUsersValue("ServerAddress", cServerAddress);
    std::vector<std::string> words{"--startPrivilege", std::to_string(c.privilege)};
    words.insert(words.end(), c.options.begin(), c.options.end());
    const AsClientProbeRun r = run(words);
    EXPECT_EQ(r.status, 0) << r.output << r.errors;
    EXPECT_EQ(r.value("run"), "NoError") << r.output;
    EXPECT_EQ(r.value("role"), std::to_string(c.role));
    EXPECT_EQ(r.value("desired"), std::to_string(application::dm::ONLINE));
    const long nextIn = std::atol(r.value("nextcheck_in").c_str());
    if (c.searchesNow) {
      EXPECT_LE(nextIn, 5) << r.output;
    } else {
      EXPECT_GT(nextIn, 3600) << r.output;
    }
    EXPECT_EQ(r.value("rh_updater"), c.remoteHostUpdater ? "1" : "0");
    EXPECT_EQ(r.value("ui"), c.ui ? "1" : "0");
    EXPECT_EQ(r.value("server"), c.server);
  }
}

TEST_F(AsClientProcess, WithoutUserInterfaceAndTheRightHeldElsewhereTheProgramEndsQuietly)
{
  holdLock(norvale::STARTED_BY_SERVICE_AS_NON_INTERACTIVE);
  const AsClientProbeRun r = run({"--startPrivilege", "3"});
  EXPECT_EQ(r.status, 0) << r.output << r.errors;
  EXPECT_EQ(r.value("run"), "hx_ApplicationAlreadyRunning") << r.output;
  EXPECT_EQ(r.value("ui"), "0");
  EXPECT_TRUE(r.logged("onAppRun start failed due to: hx_ApplicationAlreadyRunning")) << r.errors;
  // It says why it ends, since its status does not.
  EXPECT_TRUE(r.logged("another instance of the program runs with this privilege "
                       "(STARTED_BY_SERVICE_AS_NON_INTERACTIVE), this instance ends"))
      << r.errors;
  // Not an error the user is told about.
  EXPECT_EQ(r.output.find("Error: "), std::string::npos) << r.output;
  // It never listened: nothing was ever published under its key.
  EXPECT_EQ(publishedByProgram(norvale::STARTED_BY_SERVICE_AS_NON_INTERACTIVE), "");
}

TEST_F(AsClientProcess, TheDisplayNameSetsTheAliasOnlyWhenGiven)
{
  const AsClientProbeRun named = run({"--displayName", "Anna"});
  EXPECT_EQ(named.value("alias"), "[Anna]") << named.output << named.errors;
  const AsClientProbeRun plain = run({});
  EXPECT_EQ(plain.value("alias"), "[Anna]") << plain.output;
}

TEST_F(AsClientProcess, OnlyTheHolderOfTheRightListensAndEveryProcessIsAnIpcClient)
{
  auto holder = start({"--startPrivilege", "3"}, true);
  ASSERT_TRUE(waitForReady(*holder)) << holder->text(IpcPeer::Output) << holder->text(IpcPeer::Errors);
  AsClientProbeRun holding;
  holding.output = holder->text(IpcPeer::Output);
  const std::string url = holding.value("ipc_listen");
  EXPECT_NE(url.find("127.0.0.1:"), std::string::npos) << url;
  EXPECT_EQ(publishedByProgram(norvale::STARTED_BY_SERVICE_AS_NON_INTERACTIVE), url);
  EXPECT_NE(publishedByProgram(norvale::STARTED_BY_SERVICE_AS_NON_INTERACTIVE, true), "");
  EXPECT_EQ(holding.value("ipc_server"), "1");
  EXPECT_EQ(holding.value("ipc_client"), "1");

  const AsClientProbeRun second = run({"--startPrivilege", "3"});
  EXPECT_EQ(second.value("run"), "hx_ApplicationAlreadyRunning") << second.output << second.errors;
  EXPECT_EQ(second.value("ipc_listen"), "<none>");
  EXPECT_EQ(second.value("ipc_server"), "0");
  EXPECT_EQ(second.value("ipc_client"), "1");
  EXPECT_EQ(second.status, 0);
  // The holder's address stands: the second start wrote nothing over it.
  EXPECT_EQ(publishedByProgram(norvale::STARTED_BY_SERVICE_AS_NON_INTERACTIVE), url);

  ASSERT_TRUE(holder->writeInput("quit\n"));
  const AsClientProbeRun ended = finish(*holder);
  EXPECT_EQ(ended.status, 0) << ended.output << ended.errors;
  // Withdrawn at the holder's shutdown.
  EXPECT_EQ(publishedByProgram(norvale::STARTED_BY_SERVICE_AS_NON_INTERACTIVE), "/");
}

TEST_F(AsClientProcess, ASecondCustomerModuleHandsOverToTheFirstAndEnds)
{
  auto first = start({}, true);
  ASSERT_TRUE(waitForReady(*first)) << first->text(IpcPeer::Output) << first->text(IpcPeer::Errors);

  auto second = start({"--SessionId", "12345678"}, true);
  const AsClientProbeRun handed = finish(*second);
  EXPECT_EQ(handed.status, 0) << handed.output << handed.errors;
  EXPECT_EQ(handed.value("ui"), "1");
  EXPECT_EQ(handed.value("ipc_listen"), "<none>");
  EXPECT_EQ(handed.value("ipc_server"), "0");
  EXPECT_EQ(handed.value("ipc_client"), "1");

  EXPECT_TRUE(first->waitForLine(IpcPeer::Output, std::regex("^event CONNECT_TO_EVENT$")))
      << first->text(IpcPeer::Output);
  EXPECT_TRUE(first->waitForLine(IpcPeer::Output, std::regex("^event UI_RESTORE$"))) << first->text(IpcPeer::Output);
  ASSERT_TRUE(first->writeInput("quit\n"));
  EXPECT_EQ(finish(*first).status, 0);
}

TEST_F(AsClientProcess, QtIsConfiguredWithDictionariesFontsAndToolTipStyle)
{
  const AsClientProbeRun r = run({"--startPrivilege", "4"});
  ASSERT_EQ(r.status, 0) << r.output << r.errors;
  const std::size_t client = r.errors.find("could not load dictionary '");
  ASSERT_NE(client, std::string::npos) << r.errors;
  const std::size_t clientName = r.errors.find("\\client_", client);
  const std::size_t applicationName = r.errors.find("\\application_", client);
  EXPECT_NE(clientName, std::string::npos) << r.errors;
  EXPECT_NE(applicationName, std::string::npos) << r.errors;
  EXPECT_LT(clientName, applicationName) << r.errors;
  EXPECT_EQ(r.value("family"), "Interstate-Light 1 Interstate-Bold 1");
  EXPECT_EQ(r.value("stylesheet"), "QToolTip\\n{\\n\\tbackground-color: white;\\n\\tcolor: rgb(57,58,66);\\n}");
}

TEST_F(AsClientProcess, ExitTearsDownUserInterfaceRepositoryRegistryBuilderAndGuardInOrder)
{
  const AsClientProbeRun r = run({});
  ASSERT_EQ(r.status, 0) << r.output << r.errors;
  EXPECT_EQ(r.value("exit begins ui"), "1") << r.output;
  EXPECT_EQ(r.value("repository goes ui"), "0 guard 1") << r.output;
  EXPECT_EQ(r.value("registry goes repository"), "0 guard 1") << r.output;
  EXPECT_EQ(r.value("exited"), "NoError builder 0 guard 0") << r.output;
  EXPECT_LT(r.at("exit begins"), r.at("repository goes"));
  EXPECT_LT(r.at("repository goes"), r.at("registry goes"));
  EXPECT_LT(r.at("registry goes"), r.at("exited NoError"));
}

TEST_F(AsClientProcess, AnInstanceOfHigherRankMakesTheGuardEndTheLoop)
{
  auto customer = start({}, true);
  ASSERT_TRUE(waitForReady(*customer)) << customer->text(IpcPeer::Output) << customer->text(IpcPeer::Errors);
  // The remote host's interactive process of the same session starts.
  holdLock(norvale::STARTED_BY_SERVICE_AS_INTERACTIVE);
  const AsClientProbeRun r = finish(*customer);
  EXPECT_EQ(r.status, 0) << r.output << r.errors;
  EXPECT_TRUE(r.logged("an instance with precedence started")) << r.errors;
  EXPECT_EQ(r.value("exited"), "NoError builder 0 guard 0") << r.output;
}

TEST_F(AsClientProcess, TheClientProgramRunsTheStartChainUntilItIsTerminated)
{
  // Without a user interface, so the program's own log-in session and
  // window server do not matter; it runs until it is told to end.
  IpcPeer program({CLIENT_EXE, "--startPrivilege", "4"});
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string url;
  while (std::chrono::steady_clock::now() < until) {
    url = publishedByProgram(norvale::STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE);
    if (!url.empty() && url != "/") break;
    ::usleep(20000);
  }
  EXPECT_NE(url.find("127.0.0.1:"), std::string::npos) << url;
  program.signal(SIGTERM);
  EXPECT_EQ(IpcPeer::exitCode(program.wait()), 0) << program.text(IpcPeer::Output) << program.text(IpcPeer::Errors);
  EXPECT_EQ(program.text(IpcPeer::Output), "");
  EXPECT_EQ(publishedByProgram(norvale::STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE), "/");
}

// ---- in-process ----------------------------------------------------------------

TEST(AsClientRegistry, TheClientTemplateComesFirstAndIsTheFallback)
{
  const auto& entries = application::controller::gStartupStrategies.entries();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.front().implements(), 0x8u);
  application::testing::MainThreadQueue main;
  for (const norvale::TiremStartMode mode :
       {norvale::AsClient, norvale::AsApplication, norvale::AsRunAs, static_cast<norvale::TiremStartMode>(0x20008)}) {
    const SmartPtr<application::controller::IStartupTemplate> made =
        application::controller::createStartupTemplate(mode);
    EXPECT_NE(dynamic_cast<AsClient*>(made.get()), nullptr) << mode;
  }
}

TEST(AsClientExit, WithoutABuilderReportsNoErrorThroughTheQueue)
{
  application::testing::MainThreadQueue main;
  const SmartPtr<application::controller::IStartupTemplate> client = AsClient::create();
  std::vector<hx::ErrorID> reported;
  client->onAppExit(hx::sl_WrongState, [&reported](hx::ErrorID result) { reported.push_back(result); });
  EXPECT_TRUE(reported.empty());
  main.drain();
  EXPECT_EQ(reported, std::vector<hx::ErrorID>{hx::NoError});
}

}  // namespace
