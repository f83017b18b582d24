// What the computer record's user queries cost: the local computer runs
// them every second. allUserDescriptions (reading every entry into a
// description) and findByType (a full reading that stops at the last entry
// here) over records of 1, 10, 100 and 1000 user entries, against parsing
// the same entry texts with Boost.JSON alone, in the same run.
#include "domainmodel/computer/Computer.h"
#include "threading/ThreadObj.h"

#include <boost/json.hpp>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using application::dm::Computer;

std::string entryText(int i, const char* type)
{
  return R"([["1.4","home-)" + std::to_string(i) + R"(/)" + type + R"(~)" + std::to_string(i) +
         R"(","WindowsSessionResource~r",2,)" + std::to_string(i % 7) + R"(,")" + type + R"(","user)" +
         std::to_string(i) + R"(","guest",4242,"2024-03-07T09:05:07:042Z"]])";
}

// A record of `entries` users; only the last one is a console user, so
// that findByType reads them all.
class Record {
public:
  explicit Record(int entries) : mThread("main", false, true)
  {
    mThread.AssignCurrentForeignThread();
    record->setIdentity("Computer~bench");
    for (int i = 0; i < entries; ++i) {
      const std::string text = entryText(i, i + 1 == entries ? "ConsoleUser" : "LoggedOnUser");
      char key[64];
      std::snprintf(key, sizeof key, "TemporaryUserDescription~%08d", i);
      record->setExpiringKey(key, text);
      texts.push_back(text);
    }
  }
  ~Record()
  {
    record.reset();
    while (SmartPtr<hx::delegate::Foo_w_ArgsBase> call = mThread.popNextFunc()) mThread.exec(call);
    mThread.EndForAssignedThread();
  }

  SmartPtr<Computer> record{new Computer()};
  std::vector<std::string> texts;

private:
  hx::threading::ThreadObj mThread;
};

void AllUserDescriptions(benchmark::State& state)
{
  Record r(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(r.record->allUserDescriptions());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void FindByType(benchmark::State& state)
{
  Record r(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(r.record->findByType("ConsoleUser"));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BoostJsonParseOfTheEntries(benchmark::State& state)
{
  Record r(static_cast<int>(state.range(0)));
  for (auto _ : state)
    for (const std::string& text : r.texts) benchmark::DoNotOptimize(boost::json::parse(text));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(AllUserDescriptions)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(FindByType)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BoostJsonParseOfTheEntries)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace
