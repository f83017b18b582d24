// A support case's two compound creations through the local service
// program, one home (its registry, RPC service and repository facade) on a
// thread with a queue: a customer's request by company ID (createByClient)
// and a supporter's session (createSession), each with 0 and 20 ms added by
// the service to every request it answers, against a bare
// "utils::getServerTime" round trip on the same connection with the same
// delay, measured in the same run before each job. Counters: the requests
// a job sends ("requests_per_job", the link's sent messages) and the job's
// time in such round trips ("round_trips_per_job"); with a delay a job
// whose parallel parts overlap needs fewer round trips than requests.
#include "AwaitedAnswer.h"
#include "BenchHomes.h"
#include "LocalServiceRun.h"
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/company/CompanyAccountName.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/LocalWindowsSessionResource.h"
#include "domainmodel/computer/impl/WindowsSessionResourceImpl.h"
#include "domainmodel/impl/Configuration_w_Qt.h"
#include "domainmodel/inquiry/InquiriesImpl.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/log/LogEventService.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/log/RecorderEntity.h"
#include "domainmodel/product/ProductVersion.h"
#include "domainmodel/session/AccessControlService.h"
#include "domainmodel/session/ChatImpl.h"
#include "domainmodel/session/ChatRecordOnServer.h"
#include "domainmodel/session/CurrentPosting.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/session/SessionName.h"
#include "domainmodel/session/TaskList.h"
#include "domainmodel/session/Taxameter.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "command_line/commandLineInterface.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "service/DO_Repository.h"
#include "startup/VersionInfo.h"
#include "support/InquiryDoubles.h"
#include "support/UserKinds.h"
#include "time/LayerTimer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using bench_support::service;
namespace dm = application::dm;
using Clock = std::chrono::steady_clock;

constexpr const char* cCompanyId = "0123456789";
// Every request the two jobs and the reference send.
constexpr const char* cMembers[] = {"kvs::subscribe",      "kvs::subscribe_w_lockCode", "kvs::combine",
                                    "kvs::combine_w_lockCode", "kvs::combine_and_rm_w_lockCode",
                                    "kvs::combine_and_expire", "kvs::combine_and_rm_after_logoff",
                                    "kvs::unsubscribe",    "kvs::remove",               "kvs::expire",
                                    "utils::getServerTime"};

class Os : public service::OS_AbstractionServiceImpl {
public:
  std::string hostName() const override { return "bench"; }
};

// A recorder that is never asked to record.
class Recorder : public dm::RecorderEntity {
public:
  bool isRecordingPossible() const override { return false; }
  bool isStopped() const override { return true; }
};

class Home {
public:
  explicit Home(unsigned short rpcPort) : mThread("bench compound home", false, true)
  {
    hx::time::LayerTimer::GetDynamicSingletonPtr(16u);
    ::setenv("NORVALE_ROOT", "/tmp/norvale-bench-compound", 0);
    mThread.Start();
    run([&] {
      mNetwork = new service::testing::FakeNetwork;
      mRegistry = bench_support::makeHomeRegistry<Os>(mNetwork, rpcPort);
      mRpc = mRegistry->instance<service::RpcService>();
      mFacade.reset(application::service::DO_Repository::createConnected_Repository(mRegistry.get()));
      registerTypes();
      mNetwork->setConnected(true);
    });
    if (!bench_support::waitUntilConnected(mThread, [&] { return mRpc->isConnected(); })) return;
    run([&] {
      mUser = mFacade->createDistributed<dm::LoggedOnUser>(dm::ComputerIdentity("pc-bench"));
      mSupporter = mFacade->createDistributed<application::testing::SupporterKind>(dm::ComputerIdentity("pc-s"));
      mSupporter->companyAccountNameIdentity(dm::CompanyAccountNameIdentity(cCompanyId));
    });
    const auto account = obtain<dm::CompanyAccount>("CompanyAccount~acme");
    const auto name = obtain<dm::CompanyAccountName>(std::string("CompanyAccountName~") + cCompanyId);
    mList = obtain<dm::Inquiries>("Inquiries~acme");
    mComputer = obtain<dm::Computer>("Computer~pc-bench");
    if (!account || !name || !mList || !mComputer) return;
    run([&] {
      account->set(dm::CompanyAccountNameIdentity(cCompanyId));
      name->set(dm::CompanyAccountIdentity("acme"));
      mHeld = {SmartPtr<dm::DomainObject>(account.get()), SmartPtr<dm::DomainObject>(name.get())};
    });
    mInquiry = createByClient();
    mReady = bool(mInquiry);
  }
  ~Home()
  {
    run([&] {
      for (const auto& object : mHeld) object->onShutdownBegin();
      mHeld.clear();
      mInquiry.reset();
      mList.reset();
      mComputer.reset();
      mUser.reset();
      mSupporter.reset();
      mConfig.reset();
      mFacade.reset();
      mRpc.reset();
      mRegistry.reset();
      mNetwork.reset();
    });
    mThread.FinishThread();
  }
  bool ready() const { return mReady; }

  // The delay the service adds to every answer from now on.
  static void delayEveryRequest(int ms)
  {
    bench_support::RawClient control(service().controlPort());
    control.send("{\"cmd\":\"rpc.clear\"}\n");
    control.readLines(1);
    if (ms == 0) return;
    for (const char* member : cMembers) {
      control.send(std::string("{\"cmd\":\"rpc.fault\",\"member\":\"") + member +
                   "\",\"kind\":\"answer\",\"delayMs\":" + std::to_string(ms) + "}\n");
      control.readLines(1);
    }
  }
  // The mean time of `count` bare server-time round trips.
  double serverTimeRoundTripSeconds(int count)
  {
    const auto begin = Clock::now();
    for (int i = 0; i < count; ++i) {
      mAnswer.start();
      run([&] {
        mRpc->rpc2server(
            "utils::getServerTime", "[]", [this](const std::string&) { mAnswer.finish(); },
            [this](hx::ErrorID) { mAnswer.finish(); });
      });
      mAnswer.wait();
    }
    return std::chrono::duration<double>(Clock::now() - begin).count() / count;
  }
  SmartPtr<dm::Inquiry> createByClient()
  {
    SmartPtr<dm::Inquiry> made;
    mAnswer.start();
    run([&] {
      mFacade->createInquiryByClient(
          dm::CompanyAccountNameIdentity(cCompanyId), mUser, "Firma", "Erika", "+49 30 2", "Bitte helfen", "",
          [this, &made](const SmartPtr<dm::DomainObject>& object) {
            made = SmartPtr<dm::Inquiry>(dynamic_cast<dm::Inquiry*>(object.get()));
            mAnswer.finish();
          },
          [this](hx::ErrorID) { mAnswer.finish(); });
    });
    mAnswer.wait();
    run([&] {
      if (made) mHeld.push_back(SmartPtr<dm::DomainObject>(made.get()));
    });
    return made;
  }
  SmartPtr<dm::Session> createSession()
  {
    SmartPtr<dm::Session> made;
    mAnswer.start();
    run([&] {
      mFacade->createSession(
          dm::RemoteAccessConfigurationValue::createWithDefaults(), mInquiry,
          SmartPtr<dm::Supporter>(mSupporter.get()),
          [this, &made](const SmartPtr<dm::Session>& session) {
            made = session;
            mAnswer.finish();
          },
          [this](hx::ErrorID) { mAnswer.finish(); });
    });
    mAnswer.wait();
    return made;
  }
  void destroy(const SmartPtr<dm::Session>& session)
  {
    mAnswer.start();
    run([&] {
      mFacade->destroySession(session, [this] { mAnswer.finish(); }, [this](hx::ErrorID) { mAnswer.finish(); });
    });
    mAnswer.wait();
  }
  unsigned sentMessages()
  {
    unsigned sent = 0;
    run([&] { sent = mRpc->sentMsgs(); });
    return sent;
  }

private:
  void run(const std::function<void()>& fn) { bench_support::runOn(mThread, fn); }
  void registerTypes()
  {
    application::service::DomainObjectCreator& server = mFacade->serverDO_Repo()->creator();
    server.registerType<dm::Inquiry>();
    server.registerType<dm::InquiryDescription>();
    dm::InquiriesImpl::registerTypes(server);
    server.registerType<dm::ChatRecordOnServer>();
    server.registerType<dm::CurrentPosting>();
    server.registerType<dm::CompanyAccount>();
    server.registerType<dm::CompanyAccountName>();
    server.registerType<dm::SessionName>();
    server.registerType<dm::Computer>();
    application::service::DistributedDO_Repository& distributed = *mFacade->distributedDO_Repo();
    distributed.creator().registerType<dm::SessionImpl>();
    distributed.creator().registerType<dm::Taxameter>();
    distributed.creator().registerType<dm::LoggedOnUser>();
    distributed.creator().registerType<application::testing::SupporterKind>();
    distributed.creator().registerType<dm::WindowsSessionResourceImpl>();
    application::service::LocalDO_Repository& local = *mFacade->localRepo();
    local.creator().registerType<dm::ChatImpl>();
    local.creator().registerType<dm::LogEventToChatService>();
    local.creator().registerType<dm::AccessControlService>();
    local.creator().registerType<Recorder>();
    local.creator().registerType<dm::TaskList>();
    local.creator().registerType<dm::ProductVersion>();
    local.creator().registerType<application::testing::FakeLocalComputer>();
    local.creator().registerType<dm::LogEventService>();
    local.creator().registerType<dm::LocalWindowsSessionResource>();
    local.creator().registerType<dm::Configuration_w_Qt>();
    mConfig = mFacade->createLocalSingleton<dm::Configuration_w_Qt>(
        &mCommandLine, dm::UserStorage::create(dm::STORAGE_IN_REGISTRY), dm::GlobalStorage::create(dm::NO_STORAGE));
    local.add(SmartPtr<dm::DomainObject>(mConfig.get()));
    tirem::VersionInfo version;
    version.initMin("9.0.0.0");
    local.add(SmartPtr<dm::DomainObject>(mFacade->createLocalSingleton<dm::ProductVersion>(version).get()));
  }
  template <class T>
  SmartPtr<T> obtain(const std::string& identity)
  {
    SmartPtr<T> made;
    mAnswer.start();
    run([&] {
      mFacade->createOnServer(
          dm::Identity(identity),
          [this, &made](const SmartPtr<dm::DomainObject>& object) {
            made = SmartPtr<T>(dynamic_cast<T*>(object.get()));
            mAnswer.finish();
          },
          [this](hx::ErrorID) { mAnswer.finish(); });
    });
    mAnswer.wait();
    return made;
  }

  hx::threading::ThreadObj mThread;
  hx::commandLineInterface mCommandLine{std::vector<std::string>{"client"}};
  SmartPtr<service::testing::FakeNetwork> mNetwork;
  std::unique_ptr<service::ServiceRepository> mRegistry;
  SmartPtr<service::RpcService> mRpc;
  std::unique_ptr<application::service::DO_Repository> mFacade;
  SmartPtr<dm::Configuration_w_Qt> mConfig;
  SmartPtr<dm::LoggedOnUser> mUser;
  SmartPtr<application::testing::SupporterKind> mSupporter;
  SmartPtr<dm::Inquiries> mList;
  SmartPtr<dm::Computer> mComputer;
  SmartPtr<dm::Inquiry> mInquiry;
  std::vector<SmartPtr<dm::DomainObject>> mHeld;
  bench_support::AwaitedAnswer mAnswer;
  bool mReady = false;
};

Home& home()
{
  static Home made(service().rpcPort());
  return made;
}

// One job per iteration, timed by hand so that the undoing between jobs
// stays out; the round trip is measured first at the same delay.
template <class Job>
void measure(benchmark::State& state, const Job& job)
{
  if (!home().ready()) return state.SkipWithError("the local service cannot be reached");
  Home::delayEveryRequest(static_cast<int>(state.range(0)));
  const double roundTrip = home().serverTimeRoundTripSeconds(10);
  unsigned requests = 0;
  double seconds = 0;
  for (auto _ : state) {
    const unsigned before = home().sentMessages();
    const auto begin = Clock::now();
    if (!job(true)) {
      state.SkipWithError("the job failed");
      break;
    }
    const double took = std::chrono::duration<double>(Clock::now() - begin).count();
    requests += home().sentMessages() - before;
    job(false);
    seconds += took;
    state.SetIterationTime(took);
  }
  Home::delayEveryRequest(0);
  const double jobs = static_cast<double>(state.iterations() == 0 ? 1 : state.iterations());
  state.counters["requests_per_job"] = requests / jobs;
  state.counters["round_trip_ms"] = roundTrip * 1000.0;
  state.counters["round_trips_per_job"] = roundTrip > 0 ? seconds / jobs / roundTrip : 0;
}

void BM_CreateByClient(benchmark::State& state)
{
  measure(state, [](bool run) { return !run || bool(home().createByClient()); });
}

void BM_CreateSession(benchmark::State& state)
{
  SmartPtr<dm::Session> last;
  measure(state, [&last](bool run) {
    if (run) {
      last = home().createSession();
      return bool(last);
    }
    // Taken apart again, so that sessions do not pile up in the home.
    home().destroy(last);
    last.reset();
    return true;
  });
}

void BM_ServerTimeRoundTrip(benchmark::State& state)
{
  if (!home().ready()) return state.SkipWithError("the local service cannot be reached");
  Home::delayEveryRequest(static_cast<int>(state.range(0)));
  for (auto _ : state) home().serverTimeRoundTripSeconds(1);
  Home::delayEveryRequest(0);
}

}  // namespace

BENCHMARK(BM_ServerTimeRoundTrip)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CreateByClient)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_CreateSession)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
