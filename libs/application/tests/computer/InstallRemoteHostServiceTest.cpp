// The remote-host installation over a scripted update service and an
// execute service whose answers the test gives: the outcomes with their log
// events and answers, the setup's arguments, the progress reports (an
// unknown total among them), a cancel and a download result that still
// comes afterwards, and setup arguments of any other form.
#include "computer/support/UpdaterWorld.h"
#include "domainmodel/computer/InstallRemoteHostService.h"
#include "threading/unix/SpawnOptions.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using application::dm::InstallRemoteHostService;
using namespace application::testing;

const std::string cArguments = "/CompanyAccountId=Facme-1_x.y /InSessionInstall ";

class InstallRemoteHostServiceTest : public ::testing::Test {
protected:
  InstallRemoteHostServiceTest() { world.a.facade->localRepo()->creator().registerType<InstallRemoteHostService>(); }
  ~InstallRemoteHostServiceTest() override
  {
    if (service) service->onShutdownBegin();
    world.main.drain();
  }
  void start(const std::string& arguments = cArguments)
  {
    service = world.a.facade->createLocalSingleton<InstallRemoteHostService>(
        InstallRemoteHostService::Progress([this](int percent) { seen.push_back(std::to_string(percent)); }),
        arguments);
    ASSERT_TRUE(service);
    service->setStopProgressCallback([this] { seen.push_back("stop"); });
    service->start([this](const std::string& text) { seen.push_back("text " + text); },
                   [this](hx::ErrorID error) { seen.push_back("result " + std::to_string(error)); });
  }
  // The answer of the execute service to the last start, on the main thread.
  void setupAnswers(hx::ErrorID error)
  {
    ASSERT_GE(world.execute->count(), 1u);
    world.execute->starts().back().result(error, 77);
    world.main.drain();
  }

  UpdaterWorld world;
  SmartPtr<InstallRemoteHostService> service;
  std::vector<std::string> seen;
};

TEST_F(InstallRemoteHostServiceTest, OutcomesWithTheirEventsAndAnswers)
{
  struct Row {
    const char* what;
    hx::ErrorID download;
    bool withEntry;
    std::optional<hx::ErrorID> setup;  // the setup's start, when it runs
    std::vector<std::string> seen;
    std::vector<std::string> events;
  };
  const std::string closed = "result " + std::to_string(hx::sl_ConnectionClosed);
  const Row rows[] = {
      {"no entry point", hx::NoError, false, std::nullopt, {"100", "stop", closed}, {"38 "}},
      {"a failed download", hx::sl_ConnectionClosed, true, std::nullopt, {"100", "stop", closed}, {"38 "}},
      {"the user cancelled", hx::hx_UserCanceldAction, false, std::nullopt, {"100", "stop", closed}, {}},
      {"a refused setup", hx::NoError, true, hx::hx_CouldNotExecuteProcess,
       {"100", "stop", "result " + std::to_string(hx::hx_CouldNotStartService)}, {"39 "}},
      {"success", hx::NoError, true, hx::NoError, {"100", "stop", "text []", "result 0"}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    seen.clear();
    world.a.log.events.clear();
    start();
    ASSERT_FALSE(world.updates->requests.empty());
    const ScriptedUpdates::Request& request = world.updates->requests.back();
    EXPECT_TRUE(request.download);
    EXPECT_EQ(request.role, tirem::remoteHostSetup);
    EXPECT_TRUE(request.range.first.isAny() && request.range.second.isAny());
    const std::size_t startsBefore = world.execute->count();
    std::vector<::service::IUpdateComponent::EntryPoint> entries;
    if (row.withEntry) entries.push_back(entryPoint("/r/rh/setup.sh", "15.1.0.0", "--rh"));
    world.updates->answerLast(row.download, entries);
    world.main.drain();
    if (row.setup) {
      ASSERT_EQ(world.execute->count(), startsBefore + 1);
      const RecordingExecute::Start setup = world.execute->starts().back();
      EXPECT_EQ(setup.how, "runAsAdmin");
      EXPECT_EQ(setup.path, "/r/rh/setup.sh");
      EXPECT_EQ(setup.timeOutMs, 600000u);
      setupAnswers(*row.setup);
    } else {
      EXPECT_EQ(world.execute->count(), startsBefore) << "no setup runs";
    }
    EXPECT_EQ(seen, row.seen);
    EXPECT_EQ(world.a.log.events, row.events);
    service->onShutdownBegin();
    service.reset();
  }
}

TEST_F(InstallRemoteHostServiceTest, TheSetupGetsItsStartParametersThenTheAccount)
{
  for (const std::string& startParams : {std::string("--rh -q"), std::string()}) {
    start();
    world.updates->answerLast(hx::NoError, {entryPoint("/r/rh/setup.sh", "15.1.0.0", startParams)});
    world.main.drain();
    const std::string arguments = world.execute->starts().back().arguments;
    EXPECT_EQ(arguments, startParams + " " + cArguments);
    std::vector<std::string> expected = hx::threading::posix::splitCommandLine(startParams);
    expected.push_back("/CompanyAccountId=Facme-1_x.y");
    expected.push_back("/InSessionInstall");
    EXPECT_EQ(hx::threading::posix::splitCommandLine(arguments), expected);
    service->onShutdownBegin();
    service.reset();
  }
}

TEST_F(InstallRemoteHostServiceTest, ProgressEndsWithOneHundredOnce)
{
  start();
  ScriptedUpdates::Request& request = world.updates->requests.back();
  ASSERT_TRUE(request.progress);
  request.progress(10, 0);
  request.progress(333, 1000);
  request.progress(2000, 1000);
  world.updates->answerLast(hx::sl_ConnectionClosed);
  EXPECT_EQ(seen, (std::vector<std::string>{"0", "33", "100", "100", "stop",
                                            "result " + std::to_string(hx::sl_ConnectionClosed)}));
}

TEST_F(InstallRemoteHostServiceTest, AfterACancelNothingFollows)
{
  start();
  world.updates->requests.back().progress(100, 1000);
  service->cancelDownload();
  EXPECT_EQ(world.updates->cancels, 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"10", "stop", "result " + std::to_string(hx::sl_ConnectionRefused)}));
  EXPECT_EQ(world.a.log.events, std::vector<std::string>{"36 "});
  // The download still completes.
  world.updates->requests.back().progress(1000, 1000);
  world.updates->answerLast(hx::NoError, {entryPoint("/r/rh/setup.sh", "15.1.0.0")});
  world.main.drain();
  service->cancelDownload();
  EXPECT_EQ(world.execute->count(), 0u) << "no setup against the requester's cancel";
  EXPECT_EQ(seen.size(), 3u) << "answered once";
  EXPECT_EQ(world.a.log.events.size(), 1u);
  EXPECT_EQ(world.updates->cancels, 1);
}

TEST_F(InstallRemoteHostServiceTest, SetupArgumentsOfAnyOtherFormAreRefusedBeforeTheDownload)
{
  const std::string wrong = "result " + std::to_string(hx::hx_WrongParameter);
  for (const std::string& arguments :
       {std::string("/CompanyAccountId=Facme /InSessionInstall"), std::string("/CompanyAccountId=Fa b /InSessionInstall "),
        std::string("/CompanyAccountId=Fa\"b /InSessionInstall "), std::string("/CompanyAccountId=Fa /x /InSessionInstall "),
        std::string("/CompanyAccountId=Facme /InSessionInstall /S"), std::string(""), std::string("--x"),
        std::string("/CompanyAccountId=Fa;rm /InSessionInstall ")}) {
    SCOPED_TRACE(arguments);
    seen.clear();
    world.a.log.events.clear();
    start(arguments);
    EXPECT_TRUE(seen.empty()) << "posted";
    world.main.drain();
    EXPECT_EQ(seen, std::vector<std::string>{wrong});
    EXPECT_EQ(world.a.log.events, std::vector<std::string>{"39 "});
    service->onShutdownBegin();
    service.reset();
  }
  EXPECT_TRUE(world.updates->requests.empty());
  EXPECT_TRUE(InstallRemoteHostService::isWellFormedSetupArguments("/CompanyAccountId=F /InSessionInstall "))
      << "an empty name";
}

}  // namespace
