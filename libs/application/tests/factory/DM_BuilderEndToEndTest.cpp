// The model as the client builds it, on the real road: privilege 5 and no
// endpoint, so the RPC service opens its own endpoint through the SOCKS5
// port of the model's server connection, which goes over the SSH network
// (Debian's ssh through our watchrun against the test binary's sshd) to the
// local service on the server side's fixed ports 8080 and 8123. The fixed
// ports need a network namespace of their own (application.netns.ModelBuilder).
#include "domainmodel/factories/DM_Builder.h"

#include "domainmodel/online/DesiredConnection.h"

#include "SshTesting.h"
#include "TestFolders.h"
#include "command_line/commandLineInterface.h"
#include "lifetime/Serialization.h"
#include "network/KeyValueService.h"
#include "private/TiremCoreApplication.h"
#include "rpc/RpcServiceImpl.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "support/ConfigurationWorld.h"
#include "support/ServerRoad.h"
#include "support/ServiceProcess.h"
#include "support/SshdConfiguration.h"
#include "threading/ThreadPool.h"
#include "time/LayerTimer.h"
#include "transport/SSHClientKey.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using application::testing::waitOnMain;
using namespace application::dm;
namespace svc = ::service;

using application::testing::SshdConfiguration;

// The names of this process's threads, sorted.
std::vector<std::string> threadNames()
{
  std::vector<std::string> names;
  if (DIR* tasks = ::opendir("/proc/self/task")) {
    while (const dirent* entry = ::readdir(tasks)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
      std::string name;
      std::getline(comm, name);
      names.push_back(name);
    }
    ::closedir(tasks);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string joined(const std::vector<std::string>& names)
{
  std::string text;
  for (const std::string& name : names) text += "'" + name + "' ";
  return text;
}

class ModelEndToEnd : public sl::testing::SshTest {
protected:
  void SetUp() override
  {
    if (!norvale::testing::inOwnNetworkNamespace())
      GTEST_SKIP() << "takes fixed ports: runs in the ctest entry application.netns.ModelBuilder";
    SshTest::SetUp();
    mServer = sshd();
    if (!mServer) GTEST_SKIP();
    svc::testing::prepareSshLogin(*mServer);
    application::testing::ConfigurationWorld::useApplicationNames();
    mApp = std::make_unique<hx::TiremCoreApplication>("application_tests");
    ASSERT_EQ(sl::InitializeSerialization(), hx::NoError);
    mService = std::make_unique<nsvc::test::ServiceProcess>(
        NORVALE_SERVICE_EXE, std::vector<std::string>{"--web-port", "8080", "--rpc-port", "8123"});
    ASSERT_TRUE(mService->started());
    ASSERT_EQ(mService->port("rpc"), 8123);
  }
  void TearDown() override
  {
    if (mBuilder) mBuilder->tearDownRepositories();
    mBuilder.reset();
    mService.reset();
    if (sl::IsSerializationInitialized()) sl::ReleaseSerialization();
    mApp.reset();
    sl::SSHClientKey::setPath("");
    if (mServer) SshTest::TearDown();
  }

  // The root objects the start-up makes, with the sshd's address, and the
  // wish to be online.
  void makeRootObjects()
  {
    DO_Repository& facade = *mBuilder->mDO_Repository;
    mConfig = SshdConfiguration::make(facade, &mCommandLine, *mServer);
    mConfig->setDesiredOnlineState(ONLINE);
    mWish = facade.instance<DesiredConnection>();
  }
  std::size_t logged(const std::string& method)
  {
    boost::json::object cmd{{"cmd", "log.wait"}, {"match", method}, {"count", 1}, {"timeoutMs", 5000}};
    const boost::json::value answer = boost::json::parse(mService->command(boost::json::serialize(cmd)));
    return answer.as_object().contains("entries") ? answer.at("entries").as_array().size() : 0;
  }

  using DO_Repository = application::service::DO_Repository;
  // The foundation's timer thread, which the program starts before it
  // builds its model.
  hx::time::LayerTimer mTimer{16};
  norvale::testing::Sshd* mServer = nullptr;
  std::unique_ptr<hx::TiremCoreApplication> mApp;
  std::unique_ptr<nsvc::test::ServiceProcess> mService;
  hx::commandLineInterface mCommandLine{std::vector<std::string>{"client"}};
  std::unique_ptr<DM_Builder> mBuilder;
  SmartPtr<SshdConfiguration> mConfig;
  SmartPtr<DesiredConnection> mWish;
};

TEST_F(ModelEndToEnd, AModelBuiltWithoutEndpointReachesTheServiceOverTheSshNetworkAndLeavesNothingBehind)
{
  const std::vector<std::string> threadsBefore = threadNames();
  mBuilder = std::make_unique<DM_Builder>();
  ASSERT_EQ(mBuilder->build(nullptr, norvale::STARTED_BY_USER_AS_INTERACTIVE), hx::NoError);
  makeRootObjects();
  ASSERT_TRUE(mWish);
  ASSERT_TRUE(waitOnMain([this] { return mWish->getCurrentConnectionState() == ONLINE; }))
      << mWish->getCurrentConnectionState();

  svc::ServiceRepository& registry = *mBuilder->mServiceRepository;
  const SmartPtr<svc::RpcService> rpc = registry.instance<svc::RpcService>();
  ASSERT_TRUE(rpc);
  ASSERT_TRUE(waitOnMain([&] { return rpc->isConnected(); }));
  EXPECT_GE(logged("utils::getServerTime"), 1u) << "the RPC service did not read the server time";

  const SmartPtr<svc::KeyValueService> kvs = registry.instance<svc::KeyValueService>();
  bool combined = false;
  std::string read;
  hx::ErrorID error = hx::NoError;
  kvs->combine(
      "model-road", {{"field", "over ssh"}},
      [&] {
        combined = true;
        kvs->get(
            "model-road", [&](const svc::KeyValueService::Fields& fields) { read = fields.count("field") ? fields.at("field") : "?"; },
            [&](hx::ErrorID e) { error = e; });
      },
      [&](hx::ErrorID e) { error = e; });
  ASSERT_TRUE(waitOnMain([&] { return !read.empty() || error != hx::NoError; }));
  EXPECT_TRUE(combined);
  EXPECT_EQ(error, hx::NoError);
  EXPECT_EQ(read, "over ssh");

  // The start template's stop: shut the root objects, demolish, wait for
  // the report, delete the builder.
  mWish->onShutdownBegin();
  mWish.reset();
  mConfig->onShutdownBegin();
  mConfig.reset();
  bool done = false;
  mBuilder->demolish([&](hx::ErrorID) { done = true; });
  ASSERT_TRUE(waitOnMain([&] { return done; }));
  mBuilder.reset();

  EXPECT_TRUE(noneLeft()) << "an ssh or watchrun of the model still runs";
  // The reaper pool of ended helpers is the process's, not the model's.
  hx::threading::ThreadPool::ReleaseSingleton();
  EXPECT_TRUE(waitOnMain([&] { return threadNames().size() <= threadsBefore.size(); }, std::chrono::seconds(10)))
      << "threads now: " << joined(threadNames()) << "; before the build: " << joined(threadsBefore);
}

}  // namespace
