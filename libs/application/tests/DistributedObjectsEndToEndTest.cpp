// Distributed objects between two homes through the local service
// program: each home a registry of its own with an RPC service over its
// own direct endpoint to the service and a distributed-object repository
// over its key/value service. The owner publishes, the other home finds
// the object, follows its changes and calls its functions.
#include "middleware/common/LocalConnectionFactory.h"
#include "service/DistributedDO_Repository.h"
#include "support/DistributedObjects.h"
#include "support/StoreClient.h"
#include "support/TwoHomes.h"
#include "domainmodel/user/FileExistence.h"
#include "support/UserKinds.h"
#include "domainmodel/user/LifeSignOfUser.h"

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

class DistributedObjectsEndToEnd : public application::testing::TwoHomes<service::testing::FakeOs> {
protected:
  void registerTypes(service::ServiceRepository&, application::service::DomainObjectCreator& creator) override
  {
    creator.registerType<TestSession>();
    creator.registerType<application::testing::LoggedOnUserKind>();
  }
  void releaseObjects() override
  {
    session.reset();
    copy.reset();
  }
  // The owner publishes a session; the visitor finds its copy.
  void publishAndFind()
  {
    onOwner([this] { session = ownerHome.repository->create<TestSession>(std::string("Hilfe")); });
    ASSERT_TRUE(on([this] { return static_cast<bool>(session); }));
    ASSERT_TRUE(stored(ownerHome, SmartPtr<application::dm::DistributedDO_Base>(session.get())));
    address = on([this] { return session->getAddr(); });
    Answer answer;
    onOwner([&] { visitor.repository->find(address, answer.onObject(), answer.onError()); });
    ASSERT_TRUE(waitFor([&] { return on([&] { return answer.calls; }) > 0; }));
    copy = on([&] { return answer.as<TestSession>(); });
    ASSERT_TRUE(copy) << on([&] { return answer.error; });
  }

  // The visitor's copy of the user the test program published.
  void findPublishedUser(nsvc::test::ChildProcess& publisher, SmartPtr<application::testing::LoggedOnUserKind>& user)
  {
    std::vector<std::string> groups;
    ASSERT_TRUE(publisher.waitForLine(nsvc::test::ChildProcess::Output, std::regex("^published (\\S+)$"), &groups,
                                      std::chrono::seconds(20)))
        << publisher.text(nsvc::test::ChildProcess::Output);
    Answer answer;
    onOwner([&] { visitor.repository->find(groups[1], answer.onObject(), answer.onError()); });
    ASSERT_TRUE(waitFor([&] { return on([&] { return answer.calls; }) > 0; }));
    user = on([&] { return answer.as<application::testing::LoggedOnUserKind>(); });
    ASSERT_TRUE(user) << on([&] { return answer.error; });
  }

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
  EXPECT_EQ(address, on([this] { return ownerHome.rpc->home(); }) + "/Session~1");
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
  EXPECT_NE(visitorHome, on([this] { return ownerHome.rpc->home(); }));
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
  SmartPtr<LoggedOnUserKind> user;
  ASSERT_NO_FATAL_FAILURE(findPublishedUser(publisher, user));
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
  });
  // Killed, the owner sets no mark: the observer sees a lost connection.
  publisher.signal(SIGKILL);
  publisher.wait();
  EXPECT_TRUE(waitFor([&] {
    return on([&] { return User::subLifeSignIs(user->lifeSign(), application::dm::HomeOffline); });
  }));
  const application::dm::LifeSignOfUser seen = on([&] { return user->lifeSign(); });
  EXPECT_TRUE(User::mainLifeSignEquals(seen, application::dm::Disconnected)) << std::hex << seen;
  EXPECT_FALSE(User::subLifeSignIs(seen, application::dm::LoggedOff)) << std::hex << seen;
  onOwner([&] { user.reset(); });
}

TEST_F(DistributedObjectsEndToEnd, AUserWhoseProcessIsTerminatedIsSeenLoggedOffAndGone)
{
  using application::dm::User;
  using application::testing::LoggedOnUserKind;
  nsvc::test::ChildProcess publisher({DISTRIBUTED_PUBLISHER_EXE, std::to_string(service->port("rpc")), "user"});
  SmartPtr<LoggedOnUserKind> user;
  ASSERT_NO_FATAL_FAILURE(findPublishedUser(publisher, user));
  ASSERT_TRUE(waitFor([&] { return on([&] { return application::dm::inSync(SmartPtr<DistributedDO_Base>(user.get())); }); }));
  const application::dm::LifeSignOfUser before = on([&] { return user->lifeSign(); });
  EXPECT_FALSE(User::mainLifeSignEquals(before, application::dm::Disconnected)) << std::hex << before;
  EXPECT_FALSE(User::subLifeSignIs(before, application::dm::LoggedOff)) << std::hex << before;

  // As the system ends a program at log-out: the event loop quits, the
  // user marks itself while the program stops, then the process is gone.
  publisher.signal(SIGTERM);
  const int status = publisher.wait();
  EXPECT_EQ(nsvc::test::ChildProcess::exitCode(status), 0) << publisher.text(nsvc::test::ChildProcess::Errors);
  EXPECT_NE(publisher.text(nsvc::test::ChildProcess::Output).find("stopped quit-mark stored"), std::string::npos)
      << publisher.text(nsvc::test::ChildProcess::Output);
  EXPECT_TRUE(waitFor([&] {
    return on([&] {
      const application::dm::LifeSignOfUser seen = user->lifeSign();
      return User::mainLifeSignEquals(seen, application::dm::Disconnected) &&
             User::subLifeSignIs(seen, application::dm::HomeOffline | application::dm::LoggedOff);
    });
  })) << std::hex << on([&] { return user->lifeSign(); });
  // The mark came with the record, on top of the owner's main sign.
  EXPECT_NE(on([&] { return user->storedLifeSign(); }) & application::dm::LoggedOff, 0u);
  onOwner([&] { user.reset(); });
}

}  // namespace
