// The chat factory behind the facade's chat operations, against the
// stand-in store: new chats with their two server objects, finding a chat
// (also one held locally), a missing half, and taking a chat apart.
#include "domainmodel/session/ChatImpl.h"
#include "service/DO_Repository.h"
#include "service/private/ChatFactory.h"
#include "support/FakeKeyValueService.h"
#include "support/MainThreadQueue.h"
#include "support/StoreClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace {

using application::dm::ChatImpl;
using application::dm::ChatRecordOnServer;
using application::dm::CurrentPosting;
using application::dm::Identity;
using application::service::ChatFactory;
using application::service::DO_Repository;
using namespace application::testing;

class Chats : public ::testing::Test {
protected:
  Chats()
  {
    services.registerType("KeyValueService", SmartPtr<service::Service>(kvs.get()));
    facade.reset(DO_Repository::createConnected_Repository(&services));
    facade->serverDO_Repo()->creator().registerType<ChatRecordOnServer>();
    facade->serverDO_Repo()->creator().registerType<CurrentPosting>();
    facade->serverDO_Repo()->creator().registerType<Account>();
    facade->localRepo()->creator().registerType<ChatImpl>();
  }
  ~Chats() override
  {
    facade.reset();
    main.drain();
  }
  std::set<std::string> stored() const
  {
    std::set<std::string> keys;
    for (const auto& entry : shared.store().entries()) keys.insert(entry.key);
    return keys;
  }
  SmartPtr<ChatImpl> created()
  {
    Answer answer;
    facade->createChat(answer.onObject(), answer.onError());
    EXPECT_EQ(answer.calls, 0) << "answered inside the call";
    main.drain();
    EXPECT_EQ(answer.calls, 1);
    EXPECT_FALSE(answer.failed) << answer.error;
    return answer.as<ChatImpl>();
  }
  void seed(const std::string& identity, const std::string& type)
  {
    shared.deliver(shared.store().seed(identity, {{"$type", type}}, ""));
  }

  MainThreadQueue main;
  mutable SharedStore shared;
  SmartPtr<FakeKeyValueService> kvs{new FakeKeyValueService(shared, "home-a")};
  service::ServiceRepository services;
  std::unique_ptr<DO_Repository> facade;
};

TEST_F(Chats, TwoCreationsGiveTwoNamesSharedByEachChatsRecordAndPosting)
{
  const SmartPtr<ChatImpl> first = created();
  const SmartPtr<ChatImpl> second = created();
  ASSERT_TRUE(first && second);
  std::set<std::string> expected;
  for (const SmartPtr<ChatImpl>& chat : {first, second}) {
    const Identity identity(chat->identity());
    EXPECT_EQ(identity.type(), "Chat");
    EXPECT_EQ(identity.name().size(), 36u) << identity;
    EXPECT_EQ(identity.name()[14], '4');
    const std::deque<Identity> used = chat->usedServerObjects();
    EXPECT_EQ(used, (std::deque<Identity>{"ChatRecordOnServer~" + identity.name(), "CurrentPosting~" + identity.name()}));
    expected.insert(used.begin(), used.end());
    EXPECT_EQ(facade->localRepo()->find(chat->identity()).get(), chat.get()) << "kept in the local repository";
  }
  EXPECT_NE(first->identity(), second->identity());
  EXPECT_EQ(stored(), expected);
}

TEST_F(Chats, FindingAChatHeldLocallyGivesThatObject)
{
  const SmartPtr<ChatImpl> made = created();
  ASSERT_TRUE(made);
  Answer answer;
  facade->findChat(made->identity(), answer.onObject(), answer.onError());
  main.drain();
  ASSERT_EQ(answer.calls, 1);
  EXPECT_EQ(answer.object.get(), made.get());
}

TEST_F(Chats, FindingAChatOfAnotherProcessMakesItOverBothObjects)
{
  seed("ChatRecordOnServer~elsewhere", "ChatRecordOnServer");
  seed("CurrentPosting~elsewhere", "CurrentPosting");
  Answer answer;
  facade->findChat(Identity("Chat~elsewhere"), answer.onObject(), answer.onError());
  main.drain();
  ASSERT_EQ(answer.calls, 1);
  const SmartPtr<ChatImpl> chat = answer.as<ChatImpl>();
  ASSERT_TRUE(chat) << answer.error;
  EXPECT_EQ(chat->identity(), "Chat~elsewhere");
  EXPECT_TRUE(chat->isCreationDone());
  EXPECT_EQ(chat->usedServerObjects(),
            (std::deque<Identity>{"ChatRecordOnServer~elsewhere", "CurrentPosting~elsewhere"}));
}

TEST_F(Chats, AMissingCurrentPostingFailsOnceAfterBothAnswersAndMakesNoChat)
{
  seed("ChatRecordOnServer~half", "ChatRecordOnServer");
  int errors = 0, chats = 0;
  hx::ErrorID error = hx::NoError;
  facade->findChat(
      Identity("Chat~half"), [&](const SmartPtr<application::dm::DomainObject>&) { ++chats; },
      [&](hx::ErrorID code) {
        ++errors;
        error = code;
      });
  main.drain();
  EXPECT_EQ(chats, 0);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(error, hx::hx_DoesNotExists);
  EXPECT_FALSE(facade->localRepo()->find("Chat~half"));
}

TEST_F(Chats, AnEmptyIdentityIsRefusedAsOneWithoutAName)
{
  Answer answer;
  facade->findChat(Identity(), answer.onObject(), answer.onError());
  main.drain();
  ASSERT_EQ(answer.calls, 1);
  EXPECT_EQ(answer.error, hx::hx_WrongParameter);
}

TEST_F(Chats, DestroyingNothingSucceedsInsideTheCall)
{
  int done = 0;
  facade->destroyChat(SmartPtr<ChatImpl>(), [&] { ++done; }, [](hx::ErrorID) { FAIL(); });
  EXPECT_EQ(done, 1);
}

TEST_F(Chats, DestroyingAChatRemovesExactlyItsTwoServerObjects)
{
  seed("Account~acme", "Account");
  const SmartPtr<ChatImpl> kept = created();
  const SmartPtr<ChatImpl> gone = created();
  ASSERT_TRUE(kept && gone);
  int done = 0;
  facade->destroyChatByIdentity(Identity(gone->identity()), [&] { ++done; }, [](hx::ErrorID) { FAIL(); });
  main.drain();
  EXPECT_EQ(done, 1);
  const std::deque<Identity> used = kept->usedServerObjects();
  std::set<std::string> expected(used.begin(), used.end());
  expected.insert("Account~acme");
  EXPECT_EQ(stored(), expected);
  EXPECT_EQ(facade->localRepo()->find(gone->identity()).get(), gone.get()) << "the local chat stays";
}

TEST_F(Chats, TheFacadeEndingMidJobCallsNothing)
{
  Answer answer;
  SmartPtr<ChatFactory> factory = ChatFactory::create(facade.get());
  factory->create(answer.onObject(), answer.onError());
  facade.reset();
  main.drain();
  EXPECT_EQ(answer.calls, 0);
  EXPECT_FALSE(factory->isRunning());
}

}  // namespace
