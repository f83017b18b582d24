// A company account and its assigned computers between two clients through
// the local service program: each client a registry of its own with its own
// endpoint and a server-object repository over its key/value service. One
// client keeps the company; the other, playing another client, sees its
// changes and writes values of its own, some in forms this client does not
// read.
#include "domainmodel/company/AssignedComputers.h"
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/company/CompanyAccountSettings.h"
#include "domainmodel/values/SplashScreenUrlValue.h"
#include "middleware/common/LocalConnectionFactory.h"
#include "service/ServerDO_Repository.h"
#include "support/StoreClient.h"
#include "support/TwoClientStacks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using application::dm::AssignedComputers;
using application::dm::CompanyAccount;
using application::dm::ComputerIdentity;
using application::dm::Identity;
using application::testing::Answer;
using application::testing::ClientStack;
using sl::testing::waitFor;

class CompanyAccountEndToEnd : public application::testing::TwoClientStacks {
protected:
  void make(ClientStack& stack) override
  {
    stack.make(network, new service::middleware::LocalConnectionFactory(rpcUrl(), network),
               [](application::service::DomainObjectCreator& creator) {
                 creator.registerType<CompanyAccount>();
                 creator.registerType<application::dm::CompanyAccountSettings>();
                 creator.registerType<AssignedComputers>();
               });
  }

  ClientStack& company = first;
  ClientStack& other = second;
};

TEST_F(CompanyAccountEndToEnd, TheOtherClientSeesAnAccountChangeAndANewEntry)
{
  SmartPtr<CompanyAccount> account = obtain<CompanyAccount>(company, "CompanyAccount~e2e", true);
  SmartPtr<AssignedComputers> list = obtain<AssignedComputers>(company, "AssignedComputers~e2e", true);
  ASSERT_TRUE(account && list);
  onOwner([&] {
    account->namedByUser("ACME AG");
    account->turnOffMonitorAtDefault();
  });
  SmartPtr<CompanyAccount> seen = obtain<CompanyAccount>(other, "CompanyAccount~e2e", false);
  SmartPtr<AssignedComputers> seenList = obtain<AssignedComputers>(other, "AssignedComputers~e2e", false);
  ASSERT_TRUE(seen && seenList);
  EXPECT_TRUE(waitFor([&] { return on([&] { return seen->name() == "ACME AG"; }); }));
  EXPECT_TRUE(on([&] { return seen->ioDevicePolicy(); }) == 21);
  // The creation defaults reached the store with the creator's push.
  EXPECT_TRUE(on([&] { return seen->companyAGBs().find("Support-Bedingungen") != std::string::npos; }));
  EXPECT_TRUE(on([&] { return seen->isConnectedToServer(); }));

  onOwner([&] { list->addComputerIfNew(ComputerIdentity("pc1"), account); });
  EXPECT_TRUE(waitFor([&] { return on([&] { return seenList->has(ComputerIdentity("pc1")); }); }));
  EXPECT_EQ(on([&] { return seenList->findByComputerIdentity(ComputerIdentity("pc1"))->devicePolicy(); }), 20);
  release<CompanyAccount>({&account, &seen});
  release<AssignedComputers>({&list, &seenList});
}

TEST_F(CompanyAccountEndToEnd, ValuesTheOtherClientWritesInOtherFormsReadAsDefaultsOrAreSkipped)
{
  SmartPtr<CompanyAccount> account = obtain<CompanyAccount>(company, "CompanyAccount~odd", true);
  SmartPtr<AssignedComputers> list = obtain<AssignedComputers>(company, "AssignedComputers~odd", true);
  ASSERT_TRUE(account && list);
  onOwner([&] { list->addComputerIfNew(ComputerIdentity("good"), account); });
  SmartPtr<CompanyAccount> writer = obtain<CompanyAccount>(other, "CompanyAccount~odd", false);
  SmartPtr<AssignedComputers> listWriter = obtain<AssignedComputers>(other, "AssignedComputers~odd", false);
  ASSERT_TRUE(writer && listWriter);
  onOwner([&] {
    writer->setPersistantKey("RemoteHostDefault~TurnOffWallpaper", "not json");
    writer->setPersistantKey("RemoteHostDefault~AccessPolicy", "[]");
    writer->setPersistantKey("HintGuestOnSessionRecording", R"(["yes"])");
    writer->setPersistantKey("PostSessionPolicy", R"({"policy":2})");
    writer->setPersistantKey("CompanyAGBs~CompressedAGB_Content", "[1,2]");
    writer->setPersistantKey("GuestEndSplashScreen", "[[]]");
    listWriter->setPersistantKey("AssignedComputer~Computer{TILDE}junk", "not json");
    listWriter->setPersistantKey("AssignedComputer~Computer{TILDE}short", R"([["1.3","Computer~short"]])");
    listWriter->setPersistantKey("AssignedComputer~Computer{TILDE}kind", R"([{"a":1}])");
    listWriter->setPersistantKey(listWriter->directoriesKey(), R"([["a",5]])");
    // The last write, to know when all have arrived.
    writer->setPersistantKey("ForcedMinVersion", "9.1");
  });
  ASSERT_TRUE(waitFor([&] { return on([&] { return account->forcedMinVersion() == "9.1"; }); }));
  ASSERT_TRUE(waitFor([&] { return on([&] { return list->get().size() == 5; }); }));
  onOwner([&] {
    EXPECT_TRUE(account->isToTurnWallpaperAtDefault());
    EXPECT_TRUE(account->isRHAccessByPasswordDefault());
    EXPECT_TRUE(account->getHintGuestOnSessionRecording());
    EXPECT_EQ(account->sessionEndPolicy(), 0u);
    EXPECT_EQ(account->ioDevicePolicy(), 17);
    EXPECT_EQ(account->companyAGBs(), "");
    EXPECT_TRUE(account->guestFinishSplashScreen().equals(application::dm::SplashScreenUrlValue()));
    EXPECT_EQ(list->assignedComputers().size(), 1u);
    EXPECT_TRUE(list->has(ComputerIdentity("good")));
    EXPECT_FALSE(list->has(ComputerIdentity("short")));
    EXPECT_TRUE(list->hierarchyDirectories().empty());
    list->renameHierarchyDirectory({"a"}, {"b"});
    list->removeHierarchyDirectory({"b"});
  });
  release<CompanyAccount>({&account, &writer});
  release<AssignedComputers>({&list, &listWriter});
}

}  // namespace
