// The operating-system services: the two remote values through JSON and
// XML messages, the MAC choice over an injected interface list, session
// and desktop answers over a fake session layer, the session commands
// through a recording command runner, the fixed answers and the
// Ctrl-Alt-Del entry for callers on any thread.
#include "Encrypt.h"
#include "LogCapture.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "os_abstraction/SystemAccount.h"
#include "os_abstraction/WindowsSessionInfo.h"
#include "os_abstraction/unix/CommandRunner.h"
#include "os_abstraction/unix/NetworkInterfaces.h"
#include "presentation/JsonMessage.h"
#include "presentation/MessageScopes.h"
#include "presentation/XmlMessage.h"
#include "service/ServiceRepository.h"
#include "support/TransportTesting.h"
#include "threading/SessionQueries.h"
#include "threading/WindowsSessionInfo.h"
#include "threading/unix/SessionLayer.h"
#include "unix/BasicService.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using service::OS_AbstractionService;
using service::OS_AbstractionServiceImpl;
using service::SystemAccount;
using service::WindowsSessionInfo;
using Words = std::vector<std::string>;

template <class T>
T throughJson(const T& value)
{
  sl::JsonMessage writer;
  value.serialize(writer);
  sl::JsonMessage reader;
  reader.reset(writer.asCompactString());
  T back;
  back.deserialize(reader);
  return back;
}

template <class T>
T throughXml(const T& value)
{
  sl::XmlMessage writer;
  value.serialize(writer);
  sl::XmlMessage reader;
  reader.Initialize(*writer.GetBinaryPackage(), SmartPtr<sl::TypeRepository>());
  T back;
  back.deserialize(reader);
  return back;
}

TEST(SystemAccountValue, RoundTripsKeepTheFieldsAndTrimTheWirePassword)
{
  const struct {
    SystemAccount written;
    std::string password;
  } cases[] = {
      {{"alice", "s3cr\xc3\xa9t", "CORP"}, "s3cr\xc3\xa9t"},
      {{"", "", ""}, ""},
      {{"bob", "pass word", "dom ain"}, "pass word"},
      {{"bob", "pw\n", "d"}, "pw"},
      {{"bob", "pw\r\n", "d"}, "pw"},
      {{"bob", "  pw  ", "d"}, "pw"},
      {{"bob", "\tpw", "d"}, "\tpw"},
  };
  for (const auto& c : cases) {
    for (const SystemAccount& back : {throughJson(c.written), throughXml(c.written)}) {
      EXPECT_EQ(back.userName, c.written.userName);
      EXPECT_EQ(back.password, c.password) << c.written.password;
      EXPECT_EQ(back.domain, c.written.domain);
    }
  }
}

TEST(SystemAccountValue, TheWireCarriesThePasswordScrambledAndAPlainOneIsUnderstood)
{
  norvale::testing::LogCapture log;
  sl::JsonMessage writer;
  SystemAccount("alice", "hunter2-secret", "CORP").serialize(writer);
  const std::string wire = writer.asCompactString();
  EXPECT_EQ(wire.find("hunter2-secret"), std::string::npos) << wire;
  EXPECT_NE(wire.find(hx::cEncryptMarker), std::string::npos) << wire;

  sl::JsonMessage plain;
  {
    sl::WriteComplexTypeScope scope(plain, "SystemAccount");
    plain.WriteString("alice");
    plain.WriteString("hunter2-secret\n");
    plain.WriteString("CORP");
  }
  sl::JsonMessage reader;
  reader.reset(plain.asCompactString());
  SystemAccount back;
  back.deserialize(reader);
  EXPECT_EQ(back, SystemAccount("alice", "hunter2-secret", "CORP"));
  for (const auto& line : log.lines()) EXPECT_EQ(line.text.find("hunter2"), std::string::npos) << line.text;
}

TEST(WindowsSessionInfoValue, DefaultsAndRecordsRoundTrip)
{
  const WindowsSessionInfo fresh;
  EXPECT_EQ(fresh.sessionId, 0xFFFFFFFFu);
  EXPECT_TRUE(fresh.userName.empty() && fresh.domain.empty() && fresh.winStationName.empty());
  EXPECT_EQ(throughJson(fresh), fresh);
  EXPECT_EQ(throughXml(fresh), fresh);

  hx::threading::WindowsSessionInfo record;
  record.mSessionId = 42;
  record.mConnectState = 3;
  record.mUserName = "alice";
  record.mDomain = "CORP";
  record.mWinStationName = "Console";
  const WindowsSessionInfo made(record);
  EXPECT_EQ(made.sessionId, 42u);
  EXPECT_EQ(made.winStationName, "Console");
  EXPECT_EQ(throughJson(made), made);
  EXPECT_EQ(throughXml(made), made);
  WindowsSessionInfo reset = fresh;
  reset.set(record);
  EXPECT_EQ(reset, made);
}

// ---- MAC address -----------------------------------------------------------------

class FakeInterfaces : public service::platform::NetworkInterfaces {
public:
  explicit FakeInterfaces(std::vector<service::platform::NetworkInterfaceEntry> list) : mList(std::move(list)) {}
  std::vector<service::platform::NetworkInterfaceEntry> allInterfaces() override { return mList; }

private:
  std::vector<service::platform::NetworkInterfaceEntry> mList;
};

template <class Layer>
struct Installed {
  Installed(Layer* (*install)(Layer*), Layer& layer) : mInstall(install), mPrevious(install(&layer)) {}
  ~Installed() { mInstall(mPrevious); }
  Layer* (*mInstall)(Layer*);
  Layer* mPrevious;
};

TEST(MacAddressChoice, TheFirstSuitableInterfaceWins)
{
  using Entry = service::platform::NetworkInterfaceEntry;
  constexpr unsigned loop = service::platform::NetworkInterfaces::cIsLoopBack | 0x3;
  const struct {
    std::vector<Entry> list;
    std::string chosen;
  } cases[] = {
      {{{"00:00:00:00:00:00", loop}, {"52:54:00:12:34:56", 0x3}}, "52:54:00:12:34:56"},
      {{{"52:54:00:AA:BB:CC", loop}, {"02:00:00:00:00:01", 0x3}}, "02:00:00:00:00:01"},
      {{{"00:00:00:00:00:00", 0x3}}, ""},
      {{{"00:00:00:00:00:01", 0x3}}, "00:00:00:00:00:01"},
      {{{"", 0x3}, {"02:42:AC:11:00:02", 0x0}}, "02:42:AC:11:00:02"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    FakeInterfaces fake(c.list);
    Installed<service::platform::NetworkInterfaces> installed(&service::platform::setNetworkInterfaces, fake);
    norvale::testing::LogCapture log;
    OS_AbstractionServiceImpl os;
    EXPECT_EQ(os.macAddress(), c.chosen);
    if (c.chosen.empty()) {
      EXPECT_EQ(log.linesWith("could not find valid mac addr!").size(), 1u);
    } else {
      EXPECT_EQ(log.linesWith("found macadress: '" + c.chosen + "', flags: 0x").size(), 1u);
    }
  }
  EXPECT_TRUE(service::isInterfaceSuitable("00:00:00:00:00:01", 0));
  EXPECT_FALSE(service::isInterfaceSuitable("00:00:00:00:00:00", 0));
}

TEST(MacAddressChoice, TheMachineGivesAnAddressOrNothing)
{
  OS_AbstractionServiceImpl os;
  const std::string address = os.macAddress();
  EXPECT_TRUE(address.empty() || std::regex_match(address, std::regex("([0-9A-Fa-f]{2}:){5}[0-9A-Fa-f]{2}")))
      << address;
}

// ---- sessions and desktops -------------------------------------------------------

class SettableSessionLayer : public hx::threading::posix::SessionLayer {
public:
  bool known = true;
  std::uint32_t id = 5;
  bool loggedIn = true;
  std::string console = "alice";
  bool windowServer = true;
  bool hasLogin = true;
  std::string login = "alice";

  bool securitySession(SecuritySession& out) override
  {
    out.id = id;
    out.userLoggedIn = loggedIn;
    return known;
  }
  std::string consoleUser() override { return console; }
  bool windowServerRunning() override { return windowServer; }
  bool loginName(std::string& out) override
  {
    out = login;
    return hasLogin;
  }
};

class SessionAnswers : public ::testing::Test {
protected:
  SettableSessionLayer layer;
  Installed<hx::threading::posix::SessionLayer> installed{&hx::threading::posix::setSessionLayer, layer};
  OS_AbstractionServiceImpl os;
};

TEST_F(SessionAnswers, TheConsoleSessionIsOursWhenOurUserHoldsTheActiveDisplay)
{
  using hx::threading::InvalidSessionId;
  const struct {
    bool windowServer;
    std::string console;
    bool hasLogin;
    int expected;
  } cases[] = {
      {true, "alice", true, 5},          {true, "bob", true, InvalidSessionId},
      {true, "", true, InvalidSessionId}, {false, "alice", true, InvalidSessionId},
      {true, "alice", false, InvalidSessionId},
  };
  for (const auto& c : cases) {
    layer.windowServer = c.windowServer;
    layer.console = c.console;
    layer.hasLogin = c.hasLogin;
    EXPECT_EQ(os.currentConsoleWindowsSessionId(), c.expected) << c.console << " " << c.windowServer;
  }
  layer.windowServer = true;
  layer.console = "alice";
  EXPECT_EQ(os.currentProcessWindowsSessionId(), 5);
}

TEST_F(SessionAnswers, DesktopBitsFollowTheSessionAndTheLoginWindow)
{
  const struct {
    bool known;
    bool loggedIn;
    bool windowServer;
    std::string console;
    int asked;
    unsigned bits;
  } cases[] = {
      {true, true, true, "alice", 5, 3},
      {true, true, true, "alice", hx::threading::CurrentSessionId, 0},
      {true, true, true, "alice", 4, 0},
      {true, false, true, "", 0, 1},
      {true, false, true, "alice", 0, 0},
      {true, false, false, "", -1, 0},
      {false, true, true, "alice", -1, 0},
  };
  for (const auto& c : cases) {
    layer.known = c.known;
    layer.loggedIn = c.loggedIn;
    layer.windowServer = c.windowServer;
    layer.console = c.console;
    EXPECT_EQ(os.activeDesktopsOf(static_cast<hx::threading::LOGON_SESSION_ID>(c.asked)), c.bits)
        << c.asked << " logged in " << c.loggedIn << " console " << c.console;
  }
  EXPECT_EQ(os.inputDesktopOfCurrentSession(), OS_AbstractionService::cUserDesktop);
}

// ---- session commands ------------------------------------------------------------

class RecordingRunner : public service::platform::CommandRunner {
public:
  int run(const std::vector<std::string>& arguments) override
  {
    commands.push_back(arguments);
    return status;
  }
  std::vector<Words> commands;
  int status = 0;
};

class SessionCommands : public SessionAnswers {
protected:
  RecordingRunner runner;
  Installed<service::platform::CommandRunner> installedRunner{&service::platform::setCommandRunner, runner};
  Words calls;
  OS_AbstractionService::Done done = [this] { calls.push_back("done"); };
  OS_AbstractionService::Error error = [this](hx::ErrorID e) { calls.push_back("error " + std::to_string(e)); };
};

TEST_F(SessionCommands, TheCommandsRunOnThisSessionAndReportBeforeReturning)
{
  layer.id = 7;
  EXPECT_EQ(os.lockSession(), hx::NoError);
  EXPECT_EQ(os.logOffUser(done, error), hx::NoError);
  EXPECT_EQ(calls, Words{"done"});
  EXPECT_EQ(os.rebootComputer("bye", 30, done, error), hx::NoError);
  EXPECT_EQ(calls, (Words{"done", "done"}));
  EXPECT_EQ(runner.commands, (std::vector<Words>{{"loginctl", "lock-session", "7"},
                                                 {"loginctl", "terminate-session", "7"},
                                                 {"systemctl", "reboot"}}));
  // Unset callbacks are skipped.
  EXPECT_EQ(os.logOffUser({}, {}), hx::NoError);
  EXPECT_EQ(os.rebootComputer("", 0, {}, {}), hx::NoError);
  EXPECT_EQ(runner.commands.size(), 5u);
}

TEST_F(SessionCommands, AFailedCommandIsLoggedAndReportedAsAnOsError)
{
  layer.id = 7;
  runner.status = 256;
  norvale::testing::LogCapture log;
  EXPECT_EQ(os.lockSession(), hx::hx_UnknownOsError);
  EXPECT_EQ(log.linesWith("system('loginctl lock-session 7') failed due to:256").size(), 1u);
  EXPECT_EQ(os.logOffUser(done, error), hx::hx_UnknownOsError);
  EXPECT_EQ(log.linesWith("system('loginctl terminate-session 7') failed due to:256").size(), 1u);
  EXPECT_EQ(os.rebootComputer("", 0, done, error), hx::hx_UnknownOsError);
  EXPECT_EQ(log.linesWith("system('systemctl reboot') failed due to:256").size(), 1u);
  const std::string failed = "error " + std::to_string(hx::hx_UnknownOsError);
  EXPECT_EQ(calls, (Words{failed, failed}));
  EXPECT_EQ(os.logOffUser({}, {}), hx::hx_UnknownOsError);
}

TEST_F(SessionCommands, WithoutALogInSessionNothingIsRun)
{
  layer.loggedIn = false;
  EXPECT_EQ(os.lockSession(), hx::hx_UnknownOsError);
  EXPECT_EQ(os.logOffUser(done, error), hx::hx_UnknownOsError);
  EXPECT_TRUE(runner.commands.empty());
  EXPECT_EQ(calls, Words{"error " + std::to_string(hx::hx_UnknownOsError)});
}

// ---- fixed answers ---------------------------------------------------------------

TEST(OsFixedAnswers, TheProductsBranchesAndTheMachinesFacts)
{
  OS_AbstractionServiceImpl os;
  EXPECT_TRUE(os.currentWindowsSessions().empty());
  EXPECT_FALSE(os.adminRightsAreActive());
  EXPECT_FALSE(os.systemRightsAreActive());
  EXPECT_FALSE(os.isGuestGroupMember());
  EXPECT_FALSE(os.isAdminGroupMember());
  EXPECT_FALSE(os.isService());
  EXPECT_FALSE(os.areEffectsEnabled());
  EXPECT_FALSE(os.isAeroEnabled());
  EXPECT_EQ(os.currentProcessId(), static_cast<long>(::getpid()));
  EXPECT_EQ(os.hostName(), hx::basic_service::GetHostName());
  EXPECT_EQ(os.userName(), hx::basic_service::GetUserName());
  char own[4096] = {};
  ASSERT_GT(::readlink("/proc/self/exe", own, sizeof own - 1), 0);
  EXPECT_EQ(os.getCurrentProcessFileName(), std::string(own));

  bool answered = false;
  os.userExistsWithRootRights(SystemAccount("root", "x", ""),
                              [&](const std::string&, bool, bool) { answered = true; });
  EXPECT_FALSE(answered);

  std::vector<hx::ErrorID> errors;
  EXPECT_EQ(os.injectCtrlAltDel([&] { errors.push_back(hx::NoError); }, [&](hx::ErrorID e) { errors.push_back(e); }),
            hx::tirem_NotImplemented);
  EXPECT_EQ(errors, std::vector<hx::ErrorID>{hx::tirem_NotImplemented});
  EXPECT_EQ(os.injectCtrlAltDel({}, {}), hx::tirem_NotImplemented);

  EXPECT_TRUE(os.isWallpaperEnabled());
  os.disableWallpaper();
  os.disableWallpaper();
  EXPECT_FALSE(os.isWallpaperEnabled());
  os.enableWallpaper();
  os.enableWallpaper();
  EXPECT_TRUE(os.isWallpaperEnabled());

  OS_AbstractionServiceImpl::configure(&os, norvale::STARTED_BY_SERVICE_AS_INTERACTIVE);
  EXPECT_EQ(os.processPrivilege(), norvale::STARTED_BY_SERVICE_AS_INTERACTIVE);
}

// ---- Ctrl-Alt-Del from any thread ------------------------------------------------

TEST(OsCtrlAltDel, TheEntryForAnyThreadNeedsTheCreatedService)
{
  sl::testing::QueueThread owner{"os owner"};
  EXPECT_EQ(OS_AbstractionService::tryInjectCtrlAltDel(), hx::hx_NotInitialized);
  std::unique_ptr<service::ServiceRepository> registry;
  ASSERT_TRUE(owner.run([&] {
    registry = std::make_unique<service::ServiceRepository>();
    registry->registerType<OS_AbstractionServiceImpl>([](service::Service* made) {
      OS_AbstractionServiceImpl::configure(made, norvale::STARTED_BY_USER_AS_INTERACTIVE);
    });
    registry->instance<OS_AbstractionService>();
  }));
  hx::ErrorID onOwner = hx::NoError;
  ASSERT_TRUE(owner.run([&] { onOwner = OS_AbstractionService::tryInjectCtrlAltDel(); }));
  EXPECT_EQ(onOwner, hx::tirem_NotImplemented);
  EXPECT_EQ(OS_AbstractionService::tryInjectCtrlAltDel(), hx::hx_AsyncExec);
  ASSERT_TRUE(owner.run([&] { registry->shutdownServices(); }));
  EXPECT_EQ(OS_AbstractionService::tryInjectCtrlAltDel(), hx::hx_NotInitialized);
  ASSERT_TRUE(owner.run([&] { registry.reset(); }));
}

}  // namespace
