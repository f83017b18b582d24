// The system-information services of this platform: one posted
// tirem_NotImplemented per request, never the data.
#include "network/SystemInfoClientService.h"
#include "network/SystemInfoServerService.h"
#include "service/ServiceRepository.h"
#include "support/TransportTesting.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(SystemInfoServicesTest, EveryRequestGetsOnePostedNotImplementedAndNoData)
{
  sl::testing::QueueThread owner;
  std::vector<int> answers;
  bool data = false;
  bool inside = true;
  std::unique_ptr<service::ServiceRepository> registry;
  ASSERT_TRUE(owner.run([&] {
    registry = std::make_unique<service::ServiceRepository>();
    registry->registerType<service::SystemInfoClientServiceImpl>();
    registry->registerType<service::SystemInfoServerServiceImpl>();
    auto client = registry->instance<service::SystemInfoClientService>();
    auto server = registry->instance<service::SystemInfoServerService>();
    const auto note = [&](int tag) { return [&answers, tag](hx::ErrorID e) { answers.push_back(tag * 1000 + e); }; };
    server->set({});
    server->gatherSystemInformation([&](const hx::mem::MemoryAtomList&) { data = true; }, note(1));
    client->showSystemInfo("", note(2));
    client->set({});
    client->showSystemInfo("any text", note(3));
    server->gatherSystemInformation([&](const hx::mem::MemoryAtomList&) { data = true; }, note(4));
    inside = !answers.empty();
  }));
  EXPECT_FALSE(inside) << "answered after the call returned";
  ASSERT_TRUE(sl::testing::waitFor([&] {
    std::size_t n = 0;
    owner.run([&] { n = answers.size(); });
    return n >= 4;
  }));
  ASSERT_TRUE(owner.run([&] {
    EXPECT_EQ(answers, (std::vector<int>{1002, 2002, 3002, 4002}));
    registry.reset();
  }));
  EXPECT_FALSE(data);
}

}  // namespace
