// The time a team administrator's login waits for a new company's account:
// findOrCreateForTeamAdmin through the local service's store (its store
// class behind the key/value stand-in) with 0 and 20 ms added to every
// store call, against the same store calls sent one after another through
// the same store client with the same latency, in the same run. The factory
// asks for the three lists in parallel; with latency its time stays below
// the reference only if those calls overlap.
#include "DelayedStoreClient.h"
#include "domainmodel/company/CompanyAccount.h"
#include "service/private/CompanyAccountFactory.h"
#include "support/MainThreadQueue.h"
#include "support/StoreClient.h"
#include "support/SupporterProcess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using application::service::CompanyAccountFactory;
using namespace application::testing;
using bench_support::DelayedStoreClient;
using Fields = ::service::KeyValueService::Fields;

const char* const cHome = "home-b";
const char* const cNamePrefix = "CompanyAccountName~";

// One supporter's process whose store calls pass the delaying client; the
// supporter counts as logged in.
class World {
public:
  explicit World(std::chrono::milliseconds latency)
  {
    process.auth->loggedIn = true;
    store->setLatency(latency);
  }
  ~World() { main.drain(); }

  // Runs the main queue and sends the delayed calls until `done`; false
  // when nothing is left that could answer or 20 s have passed.
  bool runUntil(const std::function<bool()>& done)
  {
    const auto deadline = DelayedStoreClient::Clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (main.runOne() || store->fireDue()) continue;
      const auto next = store->nextDue();
      if (!next || *next > deadline) return false;
      std::this_thread::sleep_until(*next);
    }
    return true;
  }

  // One team administrator's job for a company the store does not hold;
  // whether it gave the account.
  bool createCompany(const std::string& company)
  {
    SmartPtr<::service::CompanyProperties> properties(new ::service::CompanyProperties);
    properties->mEmail = "office@" + company + ".example";
    properties->mCompanyName = company;
    Answer answer;
    CompanyAccountFactory::create(process.facade.get())
        ->findOrCreateForTeamAdmin(properties, application::dm::CompanyAccountIdentity("CompanyAccount~" + company),
                                   answer.onObject(), answer.onError());
    return runUntil([&] { return answer.calls > 0; }) && answer.calls == 1 && !answer.failed &&
           answer.as<application::dm::CompanyAccount>();
  }

  // Sends `call` and runs until its first answer; whether it came, and
  // for a write whether it succeeded (a lookup of a missing key answers
  // with an error, as the factory's own lookups do).
  bool send(const StoreCall& call)
  {
    // A subscription answers again on later changes, after this call.
    const auto answered = std::make_shared<int>(0);
    const auto failed = std::make_shared<bool>(false);
    const ::service::KeyValueService::Done onDone = [answered] { ++*answered; };
    const ::service::KeyValueService::OnValue onValue = [answered](const Fields&) { ++*answered; };
    const ::service::KeyValueService::ErrorCallback onError = [answered, failed](hx::ErrorID) {
      ++*answered;
      *failed = true;
    };
    const bool lookup = call.method == "kvs::subscribe" || call.method == "kvs::subscribe_w_lockCode";
    if (call.method == "kvs::subscribe")
      store->subscribe(call.key, onValue, onError);
    else if (call.method == "kvs::subscribe_w_lockCode")
      store->subscribe_w_lockCode(call.key, call.lockCode, onValue, onError);
    else if (call.method == "kvs::combine_and_rm_w_lockCode")
      store->combine_and_rm_w_lockCode(call.key, call.lockCode, call.fields, call.names, onDone, onError);
    else if (call.method == "kvs::combine")
      store->combine(call.key, call.fields, onDone, onError);
    else if (call.method == "kvs::unsubscribe")
      store->unsubscribe(call.key, onDone, onError);
    else if (call.method == "kvs::remove")
      store->remove(call.names, onDone, onError);
    else
      return false;
    return runUntil([&] { return *answered > 0; }) && (lookup || !*failed);
  }

  std::size_t callCount() const { return shared.callsOf(cHome).size(); }
  std::vector<StoreCall> callsSince(std::size_t first) const
  {
    const std::vector<StoreCall> all = shared.callsOf(cHome);
    return std::vector<StoreCall>(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());
  }
  void setLatency(std::chrono::milliseconds latency) { store->setLatency(latency); }

private:
  MainThreadQueue main;
  SharedStore shared;
  SmartPtr<DelayedStoreClient> store{new DelayedStoreClient(shared, cHome)};
  SupporterProcess process{shared, cHome, SmartPtr<FakeKeyValueService>(store.get())};
};

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The recorded calls of one job, moved to another company and company
// number so that they meet the store as new as the job's did.
std::vector<StoreCall> movedTo(std::vector<StoreCall> calls, const std::string& fromCompany,
                               const std::string& toCompany, const std::string& fromNumber,
                               const std::string& toNumber)
{
  const auto move = [&](std::string& text) {
    replaceAll(text, fromCompany, toCompany);
    if (!fromNumber.empty()) replaceAll(text, fromNumber, toNumber);
  };
  for (StoreCall& call : calls) {
    move(call.key);
    Fields fields;
    for (auto [name, value] : call.fields) {
      move(value);
      fields[name] = value;
    }
    call.fields = fields;
    for (std::string& name : call.names) move(name);
  }
  return calls;
}

std::string numberIn(const std::vector<StoreCall>& calls)
{
  for (const StoreCall& call : calls)
    if (call.key.rfind(cNamePrefix, 0) == 0) return call.key.substr(std::string(cNamePrefix).size());
  return std::string();
}

void BM_FactoryNewCompany(benchmark::State& state)
{
  World world{std::chrono::milliseconds(state.range(0))};
  int job = 0;
  const std::size_t before = world.callCount();
  for (auto _ : state) {
    if (!world.createCompany("benchco" + std::to_string(++job) + "x")) {
      state.SkipWithError("the factory gave no account");
      break;
    }
  }
  state.counters["store_calls_per_job"] =
      static_cast<double>(world.callCount() - before) / static_cast<double>(job == 0 ? 1 : job);
}

void BM_SameCallsOneAfterAnother(benchmark::State& state)
{
  World world{std::chrono::milliseconds(0)};
  // The sequence a job sends, taken from one job of the factory itself.
  const std::size_t first = world.callCount();
  if (!world.createCompany("tmplco")) {
    state.SkipWithError("the factory gave no account to record");
    return;
  }
  const std::vector<StoreCall> recorded = world.callsSince(first);
  const std::string number = numberIn(recorded);
  world.setLatency(std::chrono::milliseconds(state.range(0)));
  int job = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<StoreCall> calls = movedTo(recorded, "tmplco", "refco" + std::to_string(++job) + "x", number,
                                                 CompanyAccountFactory::generateCompanyAccountName());
    state.ResumeTiming();
    for (const StoreCall& call : calls) {
      if (!world.send(call)) {
        state.SkipWithError(("no answer or a failed write: " + call.method + " " + call.key).c_str());
        return;
      }
    }
  }
  state.counters["store_calls_per_job"] = static_cast<double>(recorded.size());
}

}  // namespace

BENCHMARK(BM_FactoryNewCompany)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_SameCallsOneAfterAnother)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
