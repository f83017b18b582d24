// The periodic-updater factory behind the facade: one updater per range and
// role, found again by its name without being configured again, the name and
// the current properties of a customer module of version 4.2.1.7, role
// names without a name, and no updater in the isolated set-up.
#include "computer/support/UpdaterWorld.h"
#include "domainmodel/product/ProductRole.h"
#include "domainmodel/product/ProductVersion.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using application::dm::PeriodicUpdater;
using application::service::PeriodicUpdaterFactoryImpl;
using namespace application::testing;

PeriodicUpdater::Versions range(const char* highest, const char* lowest)
{
  return {tirem::VersionInfo(highest), tirem::VersionInfo(lowest)};
}

class PeriodicUpdaterFactoryTest : public ::testing::Test {
protected:
  PeriodicUpdaterFactoryTest()
  {
    application::service::LocalDO_Repository& local = *world.a.facade->localRepo();
    local.creator().registerType<application::dm::ProductVersion>();
    local.creator().registerType<application::dm::ProductRole>();
    local.add(SmartPtr<application::dm::DomainObject>(
        world.a.facade->createLocalSingleton<application::dm::ProductVersion>(tirem::VersionInfo("4.2.1.7")).get()));
    local.add(SmartPtr<application::dm::DomainObject>(
        world.a.facade->createLocalSingleton<application::dm::ProductRole>(tirem::guest).get()));
  }
  UpdaterWorld world;
};

TEST_F(PeriodicUpdaterFactoryTest, TheCurrentPropertiesOfACustomerModule)
{
  const SmartPtr<PeriodicUpdater> first = world.a.facade->instanceOfPeriodicUpdaterWithCurrentProperties();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->getIdentity(), "PeriodicUpdater_4.100000.100000.100000_4.2.1.8_guestSetup");
  EXPECT_EQ(first->acceptedVersions().first.asString(), "4.100000.100000.100000");
  EXPECT_EQ(first->acceptedVersions().second.asString(), "4.2.1.8");
  EXPECT_EQ(first->role(), tirem::guestSetup);
  EXPECT_TRUE(first->isLive());
  EXPECT_EQ(world.a.facade->localRepo()->find(first->getIdentity()), SmartPtr<application::dm::DomainObject>(first.get()));

  // A later configuration stays: the second request only finds it.
  first->set(tirem::COMPONENT_ROLE(tirem::unittest));
  const SmartPtr<PeriodicUpdater> second = world.a.facade->instanceOfPeriodicUpdaterWithCurrentProperties();
  EXPECT_EQ(second, first);
  EXPECT_EQ(second->role(), tirem::unittest) << "set is not called again";
  first->onShutdownBegin();
}

TEST_F(PeriodicUpdaterFactoryTest, RangesDifferingInOneVersionGetUpdatersOfTheirOwn)
{
  const SmartPtr<PeriodicUpdater> one =
      world.a.facade->instanceOfPeriodicUpdater(range("4.100000.100000.100000", "4.2.1.8"), tirem::guestSetup);
  const SmartPtr<PeriodicUpdater> two =
      world.a.facade->instanceOfPeriodicUpdater(range("4.100000.100000.100000", "4.2.1.9"), tirem::guestSetup);
  ASSERT_TRUE(one && two);
  EXPECT_NE(one, two);
  EXPECT_EQ(two->getIdentity(), "PeriodicUpdater_4.100000.100000.100000_4.2.1.9_guestSetup");
  const SmartPtr<PeriodicUpdater> again =
      world.a.facade->instanceOfPeriodicUpdater(range("4.100000.100000.100000", "4.2.1.8"), tirem::guestSetup);
  EXPECT_EQ(again, one);
  one->onShutdownBegin();
  two->onShutdownBegin();
}

TEST_F(PeriodicUpdaterFactoryTest, NamesOfRolesAndWildcards)
{
  EXPECT_EQ(PeriodicUpdaterFactoryImpl::createObjName(range("*", "*"), tirem::remoteHostSetup),
            "PeriodicUpdater_*_*_remoteHostSetup");
  EXPECT_EQ(PeriodicUpdaterFactoryImpl::createObjName(range("4.1.0.0", "*"), static_cast<tirem::COMPONENT_ROLE>(12)),
            "PeriodicUpdater_4.1.0.0_*_unknown COMPONENT_ROLE id (12)");
}

TEST(PeriodicUpdaterFactoryIsolated, TheIsolatedSetupHandsOutNone)
{
  MainThreadQueue main;
  InstalledUpdaterFactory factory;
  ::service::ServiceRepository services;
  std::unique_ptr<application::service::DO_Repository> isolated(
      application::service::DO_Repository::createIsolated_Repository(&services));
  isolated->localRepo()->creator().registerType<PeriodicUpdater>();
  EXPECT_FALSE(isolated->periodicUpdaterFactory());
  EXPECT_FALSE(isolated->instanceOfPeriodicUpdater(range("*", "*"), tirem::guestSetup));
  EXPECT_FALSE(isolated->instanceOfPeriodicUpdaterWithCurrentProperties());
}

}  // namespace
