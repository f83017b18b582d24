// The owner's log-on session resource: the facts and addresses it takes
// from the services of its process, one change notification per change,
// a copy that takes nothing from them, and the log switches, which act on
// the process that calls them.
#include "computer/support/ResourceWorld.h"
#include "support/StoreClient.h"
#include "support/UserWorld.h"
#include "io/Path.h"
#include "remote_process/PsInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace application::testing;
using application::dm::LocalAndServerUrl;

const char* const cLocal = "vnc://127.0.0.1:5901";
const char* const cServer = "vnc://relay.example:40001";

TEST(SessionResourceOwner, TheFirstPassTakesTheFactsOfTheProcess)
{
  ResourceWorld world;
  // The well-known folders, as the program's start sets them.
  hx::io::Path::Init();
  world.os->own = static_cast<hx::threading::LOGON_SESSION_ID>(-2);
  world.sftp->shown = hx::io::Path::mDesktopDirectory;
  world.sftp->set("http://relay.example:2222", "SHA256:abc");
  const auto owner = world.owner();
  EXPECT_EQ(owner->ownWindowsSessionId(), -2);
  EXPECT_EQ(owner->ownProcessId(), 4242);
  EXPECT_EQ(owner->currentLogonName(), "anna");
  EXPECT_EQ(owner->desktopDirectory(), "/share/");
  EXPECT_FALSE(owner->hasAdminPrivileges());
  EXPECT_EQ(owner->sftpServerUrl().getServer(), "relay.example");
  EXPECT_EQ(owner->sftpServerUrl().firstSSHText(), "SHA256:abc");
  EXPECT_TRUE(owner->rdpUrl().local().getServer().empty()) << "no RDP server service is registered";
}

TEST(SessionResourceOwner, AVncChangeSetsTheFivePairsWithOneNotification)
{
  ResourceWorld world;
  const auto owner = world.owner();
  world.newChanges();
  world.vnc->set(cLocal, cServer);
  EXPECT_EQ(world.newChanges(), 1);
  const LocalAndServerUrl pair{sl::Url(cLocal), sl::Url(cServer)};
  for (const LocalAndServerUrl& got : {owner->vncUrl(), owner->appSharingUrl(), owner->remoteControlUrl(),
                                       owner->systemClipboardUrl(), owner->pointerMouseUrl()})
    EXPECT_TRUE(got.equals(pair)) << got.local().toString() << " " << got.remote().toString();

  world.vnc->set(cLocal, cServer);
  EXPECT_EQ(world.newChanges(), 0) << "the same pair again";
  world.vnc->set("vnc://127.0.0.1:5902", cServer);
  EXPECT_EQ(world.newChanges(), 1);
  EXPECT_EQ(owner->pointerMouseUrl().local().getPortAsInt(), 5902);
}

TEST(SessionResourceOwner, ASharingPairWithServerPortZeroReadsAndStoresEmpty)
{
  ResourceWorld world;
  const auto owner = world.owner();
  world.vnc->set(cLocal, "vnc://relay.example:0");
  world.newChanges();
  EXPECT_FALSE(owner->vncUrl().local().getServer().empty()) << "the VNC pair itself is kept";
  EXPECT_TRUE(owner->appSharingUrl().local().getServer().empty());
  const auto copy = world.copy();
  ASSERT_TRUE(copy->fromJsonString(owner->asJsonString(), "1.5"));
  EXPECT_TRUE(copy->appSharingUrl().equals(LocalAndServerUrl()));
  EXPECT_TRUE(copy->vncUrl().equals(owner->vncUrl()));
}

TEST(SessionResourceOwner, ANewFingerprintAloneIsTakenSilently)
{
  ResourceWorld world;
  world.sftp->set("http://relay.example:2222", "one");
  const auto owner = world.owner();
  world.newChanges();
  world.sftp->set("http://relay.example:2222", "two");
  EXPECT_EQ(world.newChanges(), 0);
  EXPECT_EQ(owner->sftpServerUrl().firstSSHText(), "two");
  world.sftp->set("http://relay.example:2223", "two");
  EXPECT_EQ(world.newChanges(), 1);
}

TEST(SessionResourceOwner, ANewProcessEntryAddsOneAddressWithOneNotification)
{
  ResourceWorld world;
  const auto owner = world.owner();
  world.newChanges();
  const auto entry = [](const std::string& id, int port) {
    return service::PsInfo::create(id, 77, "/bin/cat", "/host", sl::Url("http://127.0.0.1:" + std::to_string(port)),
                                   service::IfParentFinishes, "CompanyAccount~ACME", {{"k", "v"}});
  };
  world.ps->getPs()[entry("b-uid", 4002)] = sl::Url("http://relay.example:6002");
  world.ps->notifyChange();
  EXPECT_EQ(world.newChanges(), 1);
  world.ps->getPs()[entry("a-uid", 4001)] = sl::Url("http://relay.example:6001");
  world.ps->notifyChange();
  EXPECT_EQ(world.newChanges(), 1);
  ASSERT_EQ(owner->processUrls().size(), 2u);
  EXPECT_EQ(owner->processUrls()[0].psUid(), "a-uid") << "in the table's order";
  EXPECT_EQ(owner->processUrls()[0].local().getPortAsInt(), 4001);
  EXPECT_EQ(owner->processUrls()[0].remote().getPortAsInt(), 6001);
  EXPECT_EQ(std::string(owner->processUrls()[0].creator()), "CompanyAccount~ACME");
  EXPECT_EQ(owner->processUrls()[1].userDefined(), (application::dm::TextPairs{{"k", "v"}}));
  world.ps->notifyChange();
  EXPECT_EQ(world.newChanges(), 0) << "the same entries in the same order";
}

TEST(SessionResourceOwner, TheUrpAndRdpServicesFillTheirAddressesWhenNoVncIsThere)
{
  ResourceWorld world(false);
  const SmartPtr<StubUrp> urp(new StubUrp);
  const SmartPtr<StubRdp> rdp(new StubRdp);
  world.enter(urp.get());
  world.enter(rdp.get());
  const auto owner = world.owner();
  EXPECT_EQ(urp->starts, 1);
  EXPECT_EQ(owner->systemClipboardUrl().local().getPortAsInt(), 101);
  EXPECT_EQ(owner->appSharingUrl().remote().getPortAsInt(), 202);
  EXPECT_EQ(owner->remoteControlUrl().local().getPortAsInt(), 103);
  EXPECT_EQ(owner->pointerMouseUrl().remote().getPortAsInt(), 204);
  EXPECT_TRUE(owner->vncUrl().local().getServer().empty());
  EXPECT_EQ(owner->rdpUrl().remote().getPortAsInt(), 13389);
  EXPECT_EQ(owner->rdpServerInfo(), "rdp server 1");
}

TEST(SessionResourceOwner, ACopyBindsNothing)
{
  ResourceWorld world;
  world.vnc->set(cLocal, cServer);
  const auto copy = world.copy();
  world.vnc->set("vnc://127.0.0.1:5999", cServer);
  world.newChanges();
  EXPECT_TRUE(copy->vncUrl().local().getServer().empty());
  EXPECT_EQ(copy->ownProcessId(), 0);
  EXPECT_EQ(copy->currentLogonName(), "");
}

// The log switches are no remote functions: on a copy they switch the file
// log of the process that holds the copy, never the owner's. The switch is
// a setting of the computer, so the caller's process stands on another
// computer: its stores lie below a root of its own.
TEST(SessionResourceOwner, TheLogSwitchesOfACopyActOnTheCallingProcess)
{
  MainThreadQueue main;
  SharedStore shared;
  UserProcess ownerProcess{shared, "home-a"};
  const std::string ownRoot = std::getenv("NORVALE_ROOT");
  ::setenv("NORVALE_ROOT", (ownRoot + "/other-computer").c_str(), 1);
  UserProcess callerProcess{shared, "home-b"};
  ::setenv("NORVALE_ROOT", ownRoot.c_str(), 1);
  ownerProcess.config->setEnableLoggingOutputInFile(false);
  callerProcess.config->setEnableLoggingOutputInFile(false);
  const SmartPtr<application::dm::WindowsSessionResourceImpl> owner =
      ownerProcess.facade->createDistributed<application::dm::WindowsSessionResourceImpl>();
  main.drain();
  ASSERT_TRUE(owner);
  Answer answer;
  callerProcess.facade->distributedDO_Repo()->find(owner->getAddr(), answer.onObject(), answer.onError());
  main.drain();
  const SmartPtr<application::dm::WindowsSessionResourceImpl> copy =
      answer.as<application::dm::WindowsSessionResourceImpl>();
  ASSERT_TRUE(copy) << answer.error;

  copy->enableLog();
  main.drain();
  EXPECT_TRUE(callerProcess.config->isLoggingToFileEnabled());
  EXPECT_TRUE(copy->isLoggingActive());
  EXPECT_FALSE(ownerProcess.config->isLoggingToFileEnabled());
  EXPECT_FALSE(owner->isLoggingActive());
  EXPECT_TRUE(ownerProcess.rpc->calls.empty() && callerProcess.rpc->calls.empty()) << "nothing goes to the owner";

  copy->disableLog();
  main.drain();
  EXPECT_FALSE(callerProcess.config->isLoggingToFileEnabled());
  EXPECT_FALSE(copy->isLoggingActive());
}

}  // namespace
