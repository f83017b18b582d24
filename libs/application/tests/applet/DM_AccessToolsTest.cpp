// The domain access mix-in: the facade and registry it hands out, and the
// thread it binds its holder to.
#include "presentation/applet/DM_AccessTools.h"

#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "support/MainThreadQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

using application::DM_AccessTools;
using application::service::DO_Repository;

TEST(DM_AccessTools, HandsOutTheFacadeAndItsRegistryOnceSetUp)
{
  application::testing::MainThreadQueue main;
  service::ServiceRepository services;
  std::unique_ptr<DO_Repository> facade(DO_Repository::createIsolated_Repository(&services));

  DM_AccessTools later;
  EXPECT_FALSE(later.hasObjects());
  EXPECT_EQ(later.objects(), nullptr);
  EXPECT_EQ(later.services(), nullptr);
  later.setup(facade.get());
  EXPECT_TRUE(later.hasObjects());
  EXPECT_EQ(later.objects(), facade.get());
  EXPECT_EQ(later.services(), &services);

  const DM_AccessTools atOnce(facade.get());
  EXPECT_EQ(atOnce.objects(), facade.get());
  EXPECT_EQ(atOnce.services(), &services);
}

TEST(DM_AccessTools, BindsItsHolderToTheThreadThatMadeIt)
{
  application::testing::MainThreadQueue main;
  const DM_AccessTools here;
  EXPECT_EQ(here.getThreadObj(), &main.thread());

  const hx::threading::ThreadObj* boundTo = nullptr;
  const hx::threading::ThreadObj* worker = nullptr;
  std::thread([&] {
    application::testing::MainThreadQueue own;
    const DM_AccessTools there;
    boundTo = there.getThreadObj();
    worker = &own.thread();
  }).join();
  EXPECT_NE(worker, nullptr);
  EXPECT_EQ(boundTo, worker);
  EXPECT_NE(boundTo, &main.thread());
}

}  // namespace
