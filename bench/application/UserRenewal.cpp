// What a user's once-a-second renewal and its record cost. One renewal
// tick (life sign and session data asked of the real operating-system
// service) against the bare pair of system calls that answer the same
// questions here (getsid, geteuid); writing and reading the user record
// against Boost.JSON's serialize and parse of an equivalent array, in the
// same run.
#include "domainmodel/user/UserImpl.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "service/ServiceRepository.h"
#include "threading/ThreadObj.h"

#include <boost/json.hpp>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

namespace {

namespace dm = application::dm;

class TickingUser : public dm::UserImpl {
public:
  void tick() { onTimer(); }
};

const char cRecord[] =
    R"([["user1","Anna Lovelace","Computer~3f2504e0-4f89-41d3-9a0c-0305e82c3301","home-a/WindowsSessionResource~1",2,"Inquiry~4711",3,2097153,"3f2504e0-4f89-41d3-9a0c-0305e82c3301","",true,"osLinux","host1.example.org",16]])";

void RenewalTick(benchmark::State& state)
{
  hx::threading::ThreadObj thread("main", false, true);
  thread.AssignCurrentForeignThread();
  {
    service::ServiceRepository services;
    services.registerType<service::OS_AbstractionServiceImpl>();
    SmartPtr<TickingUser> user(new TickingUser);
    user->setServiceRepository(&services);
    user->tick();
    for (auto _ : state) user->tick();
    benchmark::DoNotOptimize(user->storedLifeSign());
    user.reset();
    services.shutdownServices();
  }
  thread.EndForAssignedThread();
}
BENCHMARK(RenewalTick);

void BareSidAndEuid(benchmark::State& state)
{
  for (auto _ : state) {
    benchmark::DoNotOptimize(::getsid(0));
    benchmark::DoNotOptimize(::geteuid());
  }
}
BENCHMARK(BareSidAndEuid);

void RecordWriteAndRead(benchmark::State& state)
{
  SmartPtr<dm::UserImpl> user(new dm::UserImpl);
  SmartPtr<dm::UserImpl> reader(new dm::UserImpl);
  if (!user->fromJsonString(cRecord, "1.8")) state.SkipWithError("the record did not read");
  for (auto _ : state) {
    const std::string text = user->asJsonString();
    benchmark::DoNotOptimize(reader->fromJsonString(text, "1.8"));
  }
}
BENCHMARK(RecordWriteAndRead);

void BoostJsonSerializeAndParse(benchmark::State& state)
{
  const boost::json::value record = boost::json::parse(cRecord);
  for (auto _ : state) {
    const std::string text = boost::json::serialize(record);
    benchmark::DoNotOptimize(boost::json::parse(text));
  }
}
BENCHMARK(BoostJsonSerializeAndParse);

}  // namespace
