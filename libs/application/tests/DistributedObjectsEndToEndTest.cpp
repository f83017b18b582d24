// Distributed objects between two homes through the local service
// program: each home a registry of its own with an RPC service over its
// own direct endpoint to the service and a distributed-object repository
// over its key/value service. The owner publishes, the other home finds
// the object, follows its changes and calls its functions.
#include "middleware/common/LocalConnectionFactory.h"
#include "service/DistributedDO_Repository.h"
#include "support/DistributedObjects.h"
#include "support/RpcServiceFixture.h"
#include "support/StoreClient.h"
#include "domainmodel/user/FileExistence.h"
#include "support/UserKinds.h"

#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>

#include <memory>
#include <string>

namespace {

using application::dm::DistributedDO_Base;
using application::dm::DomainObject;
using application::service::DistributedDO_Repository;
using application::testing::Answer;
using application::testing::TestSession;
using sl::testing::waitFor;

// One home: registry, RPC service over its endpoint, repository.
struct Home {
  SmartPtr<service::testing::Endpoint> endpoint;
  std::unique_ptr<service::ServiceRepository> registry;
  SmartPtr<service::RpcService> rpc;
  std::unique_ptr<DistributedDO_Repository> repository;
};

class DistributedObjectsEndToEnd : public service::testing::EndpointFixture {
protected:
  void SetUp() override
  {
    EndpointFixture::SetUp();
    onOwner([this] {
      make(owner_);
      make(visitor);
      network->setConnected(true);
    });
    ASSERT_TRUE(connected(owner_));
    ASSERT_TRUE(connected(visitor));
  }
  void TearDown() override
  {
    onOwner([this] {
      session.reset();
      copy.reset();
      for (Home* home : {&owner_, &visitor}) {
        home->repository.reset();
        home->rpc.reset();
        home->registry.reset();
        home->endpoint.reset();
      }
    });
    EndpointFixture::TearDown();
  }
  void make(Home& home)
  {
    boost::scoped_ptr<service::middleware::JSON_ChannelFactory> factory(
        new service::middleware::LocalConnectionFactory(rpcUrl(), network));
    home.endpoint = new service::testing::Endpoint(network, factory, 15000);
    home.registry = std::make_unique<service::ServiceRepository>();
    home.registry->registerType<service::testing::FakeOs>();
    const SmartPtr<service::middleware::RpcEndpoint> given(home.endpoint.get());
    home.registry->registerType<service::RpcServiceImpl>(
        [given](service::Service* made) { service::RpcServiceImpl::configure(made, given, 15000); });
    home.registry->registerType<service::KeyValueService>();
    home.rpc = home.registry->instance<service::RpcService>();
    home.registry->instance<service::KeyValueService>();
    home.repository = std::make_unique<DistributedDO_Repository>(nullptr, home.registry.get());
    home.repository->creator().registerType<TestSession>();
    home.repository->creator().registerType<application::testing::LoggedOnUserKind>();
  }
  bool connected(Home& home)
  {
    return waitFor([&] { return on([&] { return home.rpc->isConnected(); }); });
  }
  // The owner publishes a session; the visitor finds its copy.
  void publishAndFind()
  {
    onOwner([this] { session = owner_.repository->create<TestSession>(std::string("Hilfe")); });
    ASSERT_TRUE(on([this] { return static_cast<bool>(session); }));
    address = on([this] { return session->getAddr(); });
    Answer answer;
    onOwner([&] { visitor.repository->find(address, answer.onObject(), answer.onError()); });
    ASSERT_TRUE(waitFor([&] { return on([&] { return answer.calls; }) > 0; }));
    copy = on([&] { return answer.as<TestSession>(); });
    ASSERT_TRUE(copy) << on([&] { return answer.error; });
  }

  Home owner_, visitor;
  SmartPtr<TestSession> session, copy;
  std::string address;
  // What the visitor's calls answered; a subscription may still answer
  // while the homes go.
  std::string result;
  int sums = 0, lastSum = 0;
  hx::ErrorID error = hx::NoError;
};

TEST_F(DistributedObjectsEndToEnd, TheVisitorFollowsTheOwnersChanges)
{
  publishAndFind();
  EXPECT_EQ(address, on([this] { return owner_.rpc->home(); }) + "/Session~1");
  EXPECT_EQ(on([this] { return copy->title; }), "Hilfe");
  EXPECT_TRUE(on([this] { return application::dm::inSync(SmartPtr<DistributedDO_Base>(copy.get())); }));
  onOwner([this] { session->setTitle("Neu"); });
  EXPECT_TRUE(waitFor([&] { return on([this] { return copy->title; }) == "Neu"; }));
}

TEST_F(DistributedObjectsEndToEnd, AForeignCallReachesTheOwnersFunctionWithTheCallersName)
{
  publishAndFind();
  onOwner([&] {
    copy->invoke(
        "close", &TestSession::close, std::string("bye"),
        boost::function<void(const std::string&)>([this](const std::string& text) { result = text; }),
        boost::function<void(hx::ErrorID)>([this](hx::ErrorID code) { error = code; }));
    copy->invokeSubscribe("add", &TestSession::add, 2, 3, boost::function<void(const int&)>([this](const int& sum) {
                            ++sums;
                            lastSum = sum;
                          }),
                          boost::function<void(hx::ErrorID)>([this](hx::ErrorID code) { error = code; }));
  });
  ASSERT_TRUE(waitFor([&] { return on([&] { return !result.empty() && sums == 2; }); })) << error;
  EXPECT_EQ(on([&] { return result; }), "closed: bye");
  EXPECT_EQ(on([&] { return lastSum; }), 10);
  const std::string visitorHome = on([this] { return visitor.rpc->home(); });
  EXPECT_EQ(on([this] { return session->callers; }), (std::vector<std::string>{visitorHome, visitorHome}));
  EXPECT_NE(visitorHome, on([this] { return owner_.rpc->home(); }));
}

TEST_F(DistributedObjectsEndToEnd, AfterShutdownNoCallReachesTheObject)
{
  publishAndFind();
  onOwner([this] { session->onShutdownBegin(); });
  onOwner([&] {
    copy->invoke("close", &TestSession::close, std::string("late"),
                 boost::function<void(const std::string&)>([](const std::string&) {}),
                 boost::function<void(hx::ErrorID)>([this](hx::ErrorID code) { error = code; }));
  });
  ASSERT_TRUE(waitFor([&] { return on([&] { return error; }) != hx::NoError; }));
  EXPECT_EQ(on([&] { return error; }), hx::sl_ObjectWasRemoved);
  EXPECT_TRUE(on([this] { return session->callers.empty(); }));
}

TEST_F(DistributedObjectsEndToEnd, AnotherProcesssObjectIsCalledAndGoesOfflineWhenItDies)
{
  nsvc::test::ChildProcess publisher({DISTRIBUTED_PUBLISHER_EXE, std::to_string(service->port("rpc"))});
  std::vector<std::string> groups;
  ASSERT_TRUE(publisher.waitForLine(nsvc::test::ChildProcess::Output, std::regex("^published (\\S+)$"), &groups,
                                    std::chrono::seconds(20)))
      << publisher.text(nsvc::test::ChildProcess::Output);
  address = groups[1];
  Answer answer;
  onOwner([&] { visitor.repository->find(address, answer.onObject(), answer.onError()); });
  ASSERT_TRUE(waitFor([&] { return on([&] { return answer.calls; }) > 0; }));
  copy = on([&] { return answer.as<TestSession>(); });
  ASSERT_TRUE(copy) << on([&] { return answer.error; });
  EXPECT_EQ(on([this] { return copy->title; }), "from-child");
  EXPECT_TRUE(on([this] { return (copy->syncState() & DistributedDO_Base::HOME_ALIVE) != 0; }));

  onOwner([&] {
    copy->invoke("close", &TestSession::close, std::string("bye"),
                 boost::function<void(const std::string&)>([this](const std::string& text) { result = text; }),
                 boost::function<void(hx::ErrorID)>([this](hx::ErrorID code) { error = code; }));
  });
  ASSERT_TRUE(waitFor([&] { return on([&] { return !result.empty(); }); })) << error;
  EXPECT_EQ(on([&] { return result; }), "closed: bye");
  std::vector<std::string> caller;
  ASSERT_TRUE(publisher.waitForLine(nsvc::test::ChildProcess::Output, std::regex("^call close (\\S+)$"), &caller));
  EXPECT_EQ(caller[1], on([this] { return visitor.rpc->home(); }));

  publisher.signal(SIGKILL);
  publisher.wait();
  EXPECT_TRUE(waitFor([&] { return on([this] { return (copy->syncState() & DistributedDO_Base::HOME_ALIVE) == 0; }); }))
      << "the copy still takes its home for alive";
  EXPECT_EQ(on([this] { return copy->syncState() & DistributedDO_Base::ENTRY_ALIVE; }), DistributedDO_Base::ENTRY_ALIVE);
}

TEST_F(DistributedObjectsEndToEnd, AUsersFunctionCalledOnACopyRunsInTheOwningProcess)
{
  using application::dm::User;
  using application::testing::LoggedOnUserKind;
  nsvc::test::ChildProcess publisher({DISTRIBUTED_PUBLISHER_EXE, std::to_string(service->port("rpc")), "user"});
  std::vector<std::string> groups;
  ASSERT_TRUE(publisher.waitForLine(nsvc::test::ChildProcess::Output, std::regex("^published (\\S+)$"), &groups,
                                    std::chrono::seconds(20)))
      << publisher.text(nsvc::test::ChildProcess::Output);
  Answer answer;
  onOwner([&] { visitor.repository->find(groups[1], answer.onObject(), answer.onError()); });
  ASSERT_TRUE(waitFor([&] { return on([&] { return answer.calls; }) > 0; }));
  SmartPtr<LoggedOnUserKind> user = on([&] { return answer.as<LoggedOnUserKind>(); });
  ASSERT_TRUE(user) << on([&] { return answer.error; });
  EXPECT_TRUE(on([&] { return user->isLoggedOnUser() && user->isForeign(); }));
  EXPECT_EQ(on([&] { return user->hostName(); }), "publisher");
  EXPECT_EQ(on([&] { return user->computerIdentity(); }), "Computer~publisher-pc");

  using Checks = std::vector<SmartPtr<application::dm::FileExistence>>;
  Checks checks;
  bool answered = false;
  onOwner([&] {
    user->invoke("checkForExistingFiles", &User::checkForExistingFiles, std::vector<std::string>{"/x/a.txt"},
                 boost::function<void(const Checks&)>([&](const Checks& got) {
                   checks = got;
                   answered = true;
                 }),
                 boost::function<void(hx::ErrorID)>([&](hx::ErrorID code) {
                   error = code;
                   answered = true;
                 }));
  });
  std::vector<std::string> caller;
  ASSERT_TRUE(publisher.waitForLine(nsvc::test::ChildProcess::Output,
                                    std::regex("^call checkForExistingFiles (\\S+)$"), &caller));
  EXPECT_EQ(caller[1], on([this] { return visitor.rpc->home(); }));
  ASSERT_TRUE(waitFor([&] { return on([&] { return answered; }); }));
  EXPECT_EQ(on([&] { return error; }), hx::NoError);
  onOwner([&] {
    ASSERT_EQ(checks.size(), 1u);
    ASSERT_TRUE(checks[0]);
    EXPECT_EQ(checks[0]->mSourcePath, "/x/a.txt");
    // The owner has no transfer folder: the target is the name alone.
    EXPECT_EQ(checks[0]->mTargetPath, "a.txt");
    checks.clear();
    user.reset();
  });
  publisher.signal(SIGKILL);
  publisher.wait();
}

}  // namespace
