// The entries a new computer of a company gets: the device policy from the
// company's three remote-host defaults, the access and post-session
// policies (an empty account pointer included), the server's time, and the
// writes the defaults and the list make.
#include "domainmodel/company/AssignedComputer.h"
#include "domainmodel/company/AssignedComputers.h"
#include "domainmodel/company/CompanyAccount.h"
#include "service/ServiceRepository.h"
#include "service/private/AssignedComputerFactory.h"
#include "support/FakeRpcService.h"
#include "support/MainThreadQueue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using application::dm::AssignedComputer;
using application::dm::AssignedComputers;
using application::dm::CompanyAccount;
using application::dm::ComputerIdentity;
using application::service::AssignedComputerFactory;
using namespace application::testing;

// Counts the writes of each key.
class CountingList : public AssignedComputers {
public:
  void setPersistantKey(const std::string& key, const std::string& value) override
  {
    ++writes[key];
    AssignedComputers::setPersistantKey(key, value);
  }
  std::map<std::string, int> writes;
};

class AssignedComputerDefaults : public ::testing::Test {
protected:
  AssignedComputerDefaults()
  {
    rpc->serverTime = hx::time::DateTime(1700000000, 250);
    services.registerType("RpcService", SmartPtr<::service::Service>(rpc.get()));
    list->setIdentity("AssignedComputers~N");
    list->setServiceRepository(&services);
    account->setIdentity("CompanyAccount~N");
  }
  ~AssignedComputerDefaults() override
  {
    list->onShutdownBegin();
    account->onShutdownBegin();
    list.reset();
    account.reset();
    main.drain();
  }
  SmartPtr<AssignedComputer> make(const SmartPtr<CompanyAccount>& company)
  {
    return AssignedComputerFactory::create()->createAssignedComputer(ComputerIdentity("X"), company, list.get(),
                                                                     &services);
  }

  MainThreadQueue main;
  SmartPtr<FakeRpcService> rpc{new FakeRpcService("home-a")};
  ::service::ServiceRepository services;
  SmartPtr<CountingList> list{new CountingList()};
  SmartPtr<CompanyAccount> account{new CompanyAccount()};
};

TEST_F(AssignedComputerDefaults, TheDevicePolicyFollowsTheCompanysDefaults)
{
  struct Case {
    bool inputOff, monitorOff, wallpaperOff;
    int policy;
  };
  const Case cases[] = {
      {false, false, true, 17}, {false, false, false, 1}, {true, false, true, 18}, {true, false, false, 2},
      {false, true, true, 20},  {false, true, false, 4},  {true, true, true, 20},  {true, true, false, 4},
  };
  for (const Case& c : cases) {
    c.inputOff ? account->turnOffLocalInputAtDefault() : account->leaveLocalInputOnAtDefault();
    c.monitorOff ? account->turnOffMonitorAtDefault() : account->leaveMonitorOnAtDefault();
    c.wallpaperOff ? account->turnOffWallpaperAtDefault() : account->leaveWallpaperOnAtDefault();
    EXPECT_EQ(make(account)->devicePolicy(), c.policy) << c.inputOff << c.monitorOff << c.wallpaperOff;
  }
}

TEST_F(AssignedComputerDefaults, AccessAndSessionEndFollowTheCompanyAndAnAbsentCompanyGivesPasswordAndNothing)
{
  const SmartPtr<AssignedComputer> none = make(SmartPtr<CompanyAccount>());
  EXPECT_EQ(none->devicePolicy(), 1);
  EXPECT_EQ(none->accessPolicy(), 1);
  EXPECT_EQ(none->postSessionPolicy(), 0);

  const SmartPtr<AssignedComputer> plain = make(account);
  EXPECT_EQ(plain->devicePolicy(), 17);
  EXPECT_EQ(plain->accessPolicy(), 1);
  EXPECT_EQ(plain->postSessionPolicy(), 0);

  struct Case {
    const char* stored;
    int postSession;
  };
  for (const Case& c : {Case{"[1]", 1}, Case{"[2]", 2}, Case{"[3]", 0}, Case{"[0]", 0}, Case{"[-1]", 0}}) {
    account->setPersistantKey("PostSessionPolicy", c.stored);
    EXPECT_EQ(make(account)->postSessionPolicy(), c.postSession) << c.stored;
  }
  account->accessRHBySupportPermissionDefault();
  EXPECT_EQ(make(account)->accessPolicy(), 0);
}

TEST_F(AssignedComputerDefaults, TheEntryTakesTheServersTimeAndItsListAsOwner)
{
  const SmartPtr<AssignedComputer> entry = make(account);
  EXPECT_EQ(entry->computerIdentity(), "Computer~X");
  EXPECT_EQ(entry->creationTime(), application::dm::DateTime(1700000000, 250));
  EXPECT_EQ(entry->owner(), list.get());
  EXPECT_EQ(entry->thirdText(), "");
}

TEST_F(AssignedComputerDefaults, TheDefaultsWriteTheEntryFourOrFiveTimesAndTheListOnceMore)
{
  const std::string key = "AssignedComputer~Computer{TILDE}X";
  make(account);
  EXPECT_EQ(list->writes[key], 4);
  list->writes.clear();
  account->turnOffMonitorAtDefault();
  make(account);
  EXPECT_EQ(list->writes[key], 5);

  list->eraseKey(key);
  list->writes.clear();
  list->addComputerIfNew(ComputerIdentity("X"), account);
  EXPECT_EQ(list->writes[key], 6);
  EXPECT_EQ(list->findByComputerIdentity(ComputerIdentity("X"))->devicePolicy(), 20);
  // A computer the list knows gets nothing.
  list->writes.clear();
  account->leaveMonitorOnAtDefault();
  list->addComputerIfNew(ComputerIdentity("X"), account);
  EXPECT_TRUE(list->writes.empty());
  EXPECT_EQ(list->findByComputerIdentity(ComputerIdentity("X"))->devicePolicy(), 20);
}

}  // namespace
