// Chats between clients of the local service program: two client stacks in
// this test (the record found once, the current posting followed), and
// three processes (this test and two test programs) each with a chat over
// the same server objects.
#include "domainmodel/session/ChatImpl.h"
#include "middleware/common/LocalConnectionFactory.h"
#include "service/ServerDO_Repository.h"
#include "support/ChildProcess.h"
#include "support/StoreClient.h"
#include "support/TwoClientStacks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <thread>

namespace {

using application::dm::ChatImpl;
using application::dm::ChatRecordOnServer;
using application::dm::CurrentPosting;
using application::dm::Posting;
using application::testing::Answer;
using application::testing::ClientStack;
using sl::testing::waitFor;

// The chat's entries as one line: "<ms>|<sender>|<text>" joined by ";", in
// the chat's order (the test programs print the same form).
std::string entriesOf(const ChatImpl& chat)
{
  std::string line;
  for (const auto& [key, posting] : chat.getChatRecord()) {
    if (!line.empty()) line += ";";
    line += std::to_string(key.first.totalMs()) + "|" + posting->senderName + "|" + posting->postingText();
  }
  return line;
}

SmartPtr<Posting> line(const std::string& sender, std::uint32_t ms, const std::string& text)
{
  SmartPtr<Posting> made(new Posting());
  made->type = application::dm::CHAT;
  made->senderName = sender;
  made->time = application::dm::DateTime(1394183107, ms);
  made->text = text;
  made->tokens = {"-1"};
  return made;
}

class ChatEndToEnd : public application::testing::TwoClientStacks {
protected:
  void releaseHeld() override
  {
    if (chat) chat->onShutdownBegin();
    chat.reset();
    held.clear();
  }
  void make(ClientStack& stack) override
  {
    stack.make(network, new service::middleware::LocalConnectionFactory(rpcUrl(), network),
               [](application::service::DomainObjectCreator& creator) {
                 creator.registerType<ChatRecordOnServer>();
                 creator.registerType<CurrentPosting>();
               });
  }
  // Held until the case ends.
  template <class T>
  SmartPtr<T> obtain(ClientStack& stack, const std::string& identity, bool create)
  {
    SmartPtr<T> object = TwoClientStacks::obtain<T>(stack, identity, create);
    onOwner([&] { held.push_back(SmartPtr<application::dm::DomainObject>(object.get())); });
    return object;
  }

  // Whether the store has taken the object's changes: a change counts as
  // sent when it leaves, and as stored only when the store has answered. A
  // read from another connection sees it only after that.
  bool stored(const application::dm::ServerDO& object)
  {
    return on([&] { return !object.changesNotYetSent() && object.changedKeys().empty(); });
  }

  ClientStack& writer = first;
  ClientStack& reader = second;
  SmartPtr<ChatImpl> chat;
  std::vector<SmartPtr<application::dm::DomainObject>> held;
};

TEST_F(ChatEndToEnd, TheRecordIsReadOnceWhileTheCurrentPostingFollowsTheOtherClient)
{
  const auto record = obtain<ChatRecordOnServer>(writer, "ChatRecordOnServer~e2e", true);
  const auto current = obtain<CurrentPosting>(writer, "CurrentPosting~e2e", true);
  ASSERT_TRUE(record && current);
  onOwner([&] { record->append(line("Anna", 1, "vorher")); });
  ASSERT_TRUE(waitFor([&] { return stored(*record); }));
  const auto readRecord = obtain<ChatRecordOnServer>(reader, "ChatRecordOnServer~e2e", false);
  const auto readCurrent = obtain<CurrentPosting>(reader, "CurrentPosting~e2e", false);
  ASSERT_TRUE(readRecord && readCurrent);
  EXPECT_TRUE(waitFor([&] { return on([&] { return readRecord->getRecord().size(); }) == 1u; }));

  onOwner([&] { record->append(line("Anna", 2, "nachher")); });
  ASSERT_TRUE(waitFor([&] { return stored(*record); }));
  onOwner([&] { current->post(line("Anna", 2, "nachher")); });
  ASSERT_TRUE(waitFor([&] {
    return on([&] {
      const SmartPtr<Posting> last = readCurrent->lastPost();
      return last ? last->postingText() : std::string();
    }) == "nachher";
  }));
  // The store took the record's key before the current posting, whose
  // change has arrived: a subscribed record would hold it by now.
  EXPECT_EQ(on([&] { return readRecord->getRecord().size(); }), 1u);
}

TEST_F(ChatEndToEnd, ThreeProcessesSeeEachOthersPostingsInTimeOrder)
{
  {
    const auto record = obtain<ChatRecordOnServer>(writer, "ChatRecordOnServer~three", true);
    const auto current = obtain<CurrentPosting>(writer, "CurrentPosting~three", true);
    ASSERT_TRUE(record && current);
    ASSERT_TRUE(waitFor([&] { return stored(*record) && stored(*current); }));
  }
  const std::regex two("^chat ((?:[^;]+;){1}[^;]+)$");
  const std::regex three("^chat ((?:[^;]+;){2}[^;]+)$");
  const std::string port = std::to_string(service->port("rpc"));
  // One after the other: a later one finds the earlier one's posting on the
  // record; the earlier one learns of the later one's through the current
  // posting.
  nsvc::test::ChildProcess first({DISTRIBUTED_PUBLISHER_EXE, port, "chat", "three", "Erster"});
  ASSERT_TRUE(first.waitForLine(nsvc::test::ChildProcess::Output, std::regex("^posted$"), nullptr,
                                std::chrono::seconds(20)))
      << first.text(nsvc::test::ChildProcess::Output);
  nsvc::test::ChildProcess second({DISTRIBUTED_PUBLISHER_EXE, port, "chat", "three", "Zweiter"});
  ASSERT_TRUE(second.waitForLine(nsvc::test::ChildProcess::Output, std::regex("^posted$"), nullptr,
                                 std::chrono::seconds(20)))
      << second.text(nsvc::test::ChildProcess::Output);
  ASSERT_TRUE(first.waitForLine(nsvc::test::ChildProcess::Output, two, nullptr, std::chrono::seconds(20)))
      << first.text(nsvc::test::ChildProcess::Output);

  const auto record = obtain<ChatRecordOnServer>(reader, "ChatRecordOnServer~three", false);
  const auto current = obtain<CurrentPosting>(reader, "CurrentPosting~three", false);
  ASSERT_TRUE(record && current);
  onOwner([&] {
    chat = new ChatImpl();
    chat->setIdentity("Chat~three");
    chat->setServiceRepository(reader.registry.get());
    chat->set(current);
    chat->set(record);
    chat->onCreationDone();
  });
  ASSERT_TRUE(waitFor([&] { return on([&] { return chat->getChatRecord().size(); }) == 2u; }));
  onOwner([&] { chat->postChat("Test", application::dm::UserIdentity(), "hallo von Test"); });

  std::vector<std::string> firstSaw, secondSaw;
  ASSERT_TRUE(first.waitForLine(nsvc::test::ChildProcess::Output, three, &firstSaw, std::chrono::seconds(20)))
      << first.text(nsvc::test::ChildProcess::Output);
  ASSERT_TRUE(second.waitForLine(nsvc::test::ChildProcess::Output, three, &secondSaw, std::chrono::seconds(20)))
      << second.text(nsvc::test::ChildProcess::Output);
  const std::string mine = on([&] { return entriesOf(*chat); });
  const std::size_t a = mine.find("|Erster|hallo von Erster");
  const std::size_t b = mine.find("|Zweiter|hallo von Zweiter");
  const std::size_t c = mine.find("|Test|hallo von Test");
  EXPECT_TRUE(a < b && b < c && c != std::string::npos) << mine;
  EXPECT_EQ(firstSaw[1], mine);
  EXPECT_EQ(secondSaw[1], mine);
  for (nsvc::test::ChildProcess* child : {&first, &second}) {
    child->writeInput("quit\n");
    EXPECT_EQ(nsvc::test::ChildProcess::exitCode(child->wait()), 0);
  }
}

}  // namespace
