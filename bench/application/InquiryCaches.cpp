// What an inquiry's change notification costs: every notification decodes
// all participant descriptions and the four supporter keys anew. One
// notification of an inquiry with 5, 20 and 100 participants against
// Boost.JSON parsing the same texts alone, in the same run; and the
// notifications and decodings that one overtakeInquiryBySupporter and one
// attendVeryFirstTime make (counters "notifications" and "decodes", per
// operation), over the tests' stand-in store.
#include "domainmodel/inquiry/Inquiry.h"
#include "support/InquiryWorld.h"

#include <boost/json.hpp>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

namespace dm = application::dm;
namespace testing = application::testing;

std::string participantText(int i)
{
  char uuid[32];
  std::snprintf(uuid, sizeof uuid, "u%014d", i);
  return std::string(R"([["1.0",["1.2","home-c/LoggedOnUser~)") + uuid +
         R"(","Computer~pc1","","LoggedOnUser","pc1/anna#0","Anna","Levelable_by_Myself",0,"Follow_User",")" +
         uuid + R"(","anna",1],"2024-03-07T09:05:07:042Z","JoinByClientVeryFirstTime","UnknownLeaveReason"]])";
}

const char cOwner[] =
    R"([["1.0",["1.2","home-s/Supporter~s","Computer~pc2","CompanyAccount~acme","Supporter","pc2/sam#0","Sam","Levelable_by_Myself",0,"Follow_Supporter","abcdefghijklmno","sam@acme",1],"1970-01-01T00:00:00:000Z",0,false]])";

// Counts notifications; each one decodes every participant and supporter.
class CountingInquiry : public dm::Inquiry {
public:
  void notifyChange() override
  {
    ++notifications;
    decodes += countDecodes();
    Inquiry::notifyChange();
  }
  std::size_t countDecodes() const
  {
    std::size_t n = 0;
    for (const std::string& key : get())
      if (key.rfind("ClientInInquiryDescription~", 0) == 0) ++n;
    for (const char* key : {cAssignedToKey, cLastAssignedToKey, cFormerSupporterKey, cReservedByKey})
      if (has(key)) ++n;
    return n;
  }
  std::size_t notifications = 0;
  std::size_t decodes = 0;
};

// The tests' world of two processes over one stand-in store.
struct Bench : testing::InquiryWorld {
  void TestBody() override {}
  using InquiryWorld::customer;
  using InquiryWorld::main;
  using InquiryWorld::made;
  using InquiryWorld::supporterSide;
  using InquiryWorld::user;
};

void fill(dm::Inquiry& inquiry, int participants, std::vector<std::string>& texts)
{
  for (int i = 0; i < participants; ++i) {
    const std::string text = participantText(i);
    char key[64];
    std::snprintf(key, sizeof key, "u%014d", i);
    inquiry.setPersistantKey(dm::Inquiry::clientDescriptionKey(key), text);
    inquiry.setExpiringKey(dm::Inquiry::userIdentityKey(key), "home-c/LoggedOnUser~x");
    texts.push_back(text);
  }
  for (const char* key : {dm::Inquiry::cReservedByKey, dm::Inquiry::cAssignedToKey, dm::Inquiry::cLastAssignedToKey,
                          dm::Inquiry::cFormerSupporterKey}) {
    inquiry.setPersistantKey(key, cOwner);
    texts.push_back(cOwner);
  }
}

void OneNotification(benchmark::State& state)
{
  testing::MainThreadQueue main;
  SmartPtr<dm::Inquiry> inquiry(new dm::Inquiry());
  std::vector<std::string> texts;
  fill(*inquiry, static_cast<int>(state.range(0)), texts);
  for (auto _ : state) {
    inquiry->notifyChange();
    benchmark::DoNotOptimize(inquiry->getClients().size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
  inquiry.reset();
  main.drain();
}

void BoostJsonParseOfTheTexts(benchmark::State& state)
{
  testing::MainThreadQueue main;
  SmartPtr<dm::Inquiry> inquiry(new dm::Inquiry());
  std::vector<std::string> texts;
  fill(*inquiry, static_cast<int>(state.range(0)), texts);
  for (auto _ : state)
    for (const std::string& text : texts) benchmark::DoNotOptimize(boost::json::parse(text));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
  inquiry.reset();
  main.drain();
}

// One operation on a fresh inquiry of the world's store; the counters are
// per operation.
template <class Operation>
void countedOperation(benchmark::State& state, const Operation& operation)
{
  std::size_t notifications = 0;
  std::size_t decodes = 0;
  std::size_t runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<Bench>();
    world->customer.facade->serverDO_Repo()->creator().registerType<CountingInquiry>();
    world->supporterSide.facade->serverDO_Repo()->creator().registerType<CountingInquiry>();
    const auto s = world->user<testing::SupporterKind>(world->supporterSide);
    const auto anna = world->user<testing::LoggedOnUserKind>(world->customer);
    const auto inquiry = world->customer.obtain<CountingInquiry>(world->main, "Inquiry~b" + std::to_string(runs), true);
    world->made.push_back(SmartPtr<dm::DomainObject>(inquiry.get()));
    inquiry->notifications = inquiry->decodes = 0;
    state.ResumeTiming();
    operation(*inquiry, s, anna);
    world->main.drain();
    state.PauseTiming();
    notifications += inquiry->notifications;
    decodes += inquiry->decodes;
    ++runs;
    world.reset();
    state.ResumeTiming();
  }
  state.counters["notifications"] = static_cast<double>(notifications) / static_cast<double>(runs);
  state.counters["decodes"] = static_cast<double>(decodes) / static_cast<double>(runs);
}

void OvertakeInquiryBySupporter(benchmark::State& state)
{
  countedOperation(state, [](dm::Inquiry& inquiry, const SmartPtr<testing::SupporterKind>& s,
                             const SmartPtr<testing::LoggedOnUserKind>&) { inquiry.overtakeInquiryBySupporter(s); });
}

void AttendVeryFirstTime(benchmark::State& state)
{
  countedOperation(state, [](dm::Inquiry& inquiry, const SmartPtr<testing::SupporterKind>&,
                             const SmartPtr<testing::LoggedOnUserKind>& anna) {
    inquiry.attendVeryFirstTime(SmartPtr<dm::User>(anna.get()), dm::Inquiry::Done(), dm::Inquiry::Failure());
  });
}

BENCHMARK(OneNotification)->Arg(5)->Arg(20)->Arg(100);
BENCHMARK(BoostJsonParseOfTheTexts)->Arg(5)->Arg(20)->Arg(100);
BENCHMARK(OvertakeInquiryBySupporter)->Iterations(20);
BENCHMARK(AttendVeryFirstTime)->Iterations(20);

}  // namespace
