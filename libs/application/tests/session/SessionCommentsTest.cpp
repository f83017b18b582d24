// Session comments: the comment map's selections, the six facts of a
// support case, and the session's comment collection, which fills its
// maps from the configuration, moves them as their timing comes and posts
// them into a pair of recording chats.
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/SessionCommentCollector.h"
#include "presentation/JsonMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace application::dm;

Comment comment(int id, SessionCommentTiming timing, int kind, const std::string& preset = std::string())
{
  Comment c(id, "Caption " + std::to_string(id));
  c.timing = timing;
  c.kind = kind;
  c.presetValue = preset;
  return c;
}

SessionComments mapOf(const std::vector<Comment>& comments)
{
  SessionComments map;
  for (const Comment& c : comments) map.emplace(c.id, c);
  return map;
}

std::vector<int> ids(const SessionComments& comments)
{
  std::vector<int> of;
  for (const auto& entry : comments) of.push_back(entry.first);
  return of;
}

TEST(SessionComments, TheSixFactsOfASupportCase)
{
  struct Case {
    Comment made;
    int id;
    const char* name;
    const char* caption;
  };
  const Case cases[] = {
      {Comment::createDefaultInquiryIDComment("v10"), 10, "InquiryID", "Supportfall-ID"},
      {Comment::createDefaultInquiryClientIDComment("v11"), 11, "ClientID", "Kundennummer"},
      {Comment::createDefaultInquiryCompanyComment("v12"), 12, "CompanyName", "Firma"},
      {Comment::createDefaultInquiryClientNameComment("v13"), 13, "ClientName", "Kundenname"},
      {Comment::createDefaultInquiryDescriptionTitle("v14"), 14, "InquiryDescriptionTitle", "Supportfall-Titel"},
      {Comment::createDefaultInquiryDescriptionContent("v15"), 15, "InquiryDescriptionContent",
       "Supportfall-Beschreibung"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.made.id, c.id);
    EXPECT_EQ(c.made.name, c.name);
    EXPECT_EQ(c.made.caption, c.caption);
    EXPECT_EQ(c.made.kind, 4) << c.name;
    EXPECT_EQ(c.made.timing, TIMING_SESSION_END) << c.name;
    EXPECT_EQ(c.made.presetValue, "v" + std::to_string(c.id));
    EXPECT_EQ(c.made.value, "");
    EXPECT_EQ(c.made.reserved, 0);
    EXPECT_TRUE(c.made.isInvisible());
  }
}

TEST(SessionComments, SelectionsByTiming)
{
  SessionComments map = mapOf({comment(1, TIMING_SESSION_START, 2), comment(2, TIMING_SESSION_END, 4),
                               comment(3, TIMING_SESSION_END, 2), comment(4, TIMING_SESSION_END, 0)});
  EXPECT_EQ(ids(map.getCommentsByTiming(TIMING_SESSION_END)), (std::vector<int>{2, 3, 4}));
  EXPECT_TRUE(map.getCommentsByTiming(TIMING_FIRST_GUEST).empty());
  map.removeCommentsOfTiming(TIMING_FIRST_GUEST);
  EXPECT_EQ(ids(map), (std::vector<int>{1, 2, 3, 4})) << "a timing nobody has removes nothing";

  Comment taken = comment(99, TIMING_FIRST_GUEST, 7, "untouched");
  const Comment before = taken;
  EXPECT_FALSE(map.popInvisibleByTiming(TIMING_SESSION_START, taken)) << "only a visible one";
  EXPECT_EQ(taken, before);
  ASSERT_TRUE(map.popInvisibleByTiming(TIMING_SESSION_END, taken));
  EXPECT_EQ(taken.id, 2) << "the first invisible one by id";
  ASSERT_TRUE(map.popInvisibleByTiming(TIMING_SESSION_END, taken));
  EXPECT_EQ(taken.id, 4);
  EXPECT_FALSE(map.popInvisibleByTiming(TIMING_SESSION_END, taken));
  EXPECT_EQ(ids(map), (std::vector<int>{1, 3}));
  map.removeCommentsOfTiming(TIMING_SESSION_END);
  EXPECT_EQ(ids(map), (std::vector<int>{1}));

  // A map another program filed under other keys: its entries still leave.
  SessionComments foreign;
  foreign.emplace(50, comment(5, TIMING_SESSION_END, 0));
  ASSERT_TRUE(foreign.popInvisibleByTiming(TIMING_SESSION_END, taken));
  EXPECT_TRUE(foreign.empty());
}

// Records every comment posted into it as "<sender>|<id>|<value>".
class CommentRecordingChat : public Chat {
public:
  void postLog(const std::string&, const LogEvent&) override {}
  void postChat(const std::string&, const UserIdentity&, const std::string&) override {}
  void postComment(const std::string& author, const Comment& c) override
  {
    posted.push_back(author + "|" + std::to_string(c.id) + "|" + c.value);
  }
  void postToLocalOnly(const std::string&, const LogEvent&) override {}
  void setChatRecord(const ChatRecord&) override {}
  ChatRecord getChatRecord() const override { return ChatRecord(); }
  std::string identity() const override { return getIdentity(); }
  std::vector<std::string> posted;
};

class SessionCommentCollection : public ::testing::Test {
protected:
  // A configuration with these flags and comments, as a session's copy
  // reads it.
  static SmartPtr<RemoteAccessConfigurationValue> config(bool start, bool firstGuest, bool end,
                                                          const std::vector<Comment>& comments)
  {
    const auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
    std::string map;
    for (const Comment& c : comments) {
      sl::JsonMessage m;
      c.serialize(m);
      const std::string fields = m.asCompactString();
      map += (map.empty() ? "[" : ",[") + std::to_string(c.id) + "," + fields.substr(1);
    }
    const std::string text = R"([["1.3",0,true,1,0,true,false,)" + flag(start) + "," + flag(end) + "," +
                             flag(firstGuest) + R"(,"",false,false,[)" + map + R"(],false,true,false,true]])";
    const SmartPtr<RemoteAccessConfigurationValue> made = RemoteAccessConfigurationValue::createWithDefaults();
    sl::JsonMessage message;
    message.reset(text);
    made->deserialize(message);
    return made;
  }
  static std::vector<Comment> oneOfEach()
  {
    return {comment(1, TIMING_SESSION_START, 2), comment(2, TIMING_FIRST_GUEST, 2),
            comment(3, TIMING_SESSION_END, 2)};
  }

  SmartPtr<CommentRecordingChat> inquiryChat{new CommentRecordingChat()};
  SmartPtr<CommentRecordingChat> sessionChat{new CommentRecordingChat()};
  int changes = 0;
  SessionCommentCollector comments{SmartPtr<Chat>(inquiryChat.get()), SmartPtr<Chat>(sessionChat.get()),
                                   [this] { ++changes; }};
  const std::string sender = SessionCommentCollector::senderName();
};

TEST_F(SessionCommentCollection, TheFlagsRemoveTheTimingsTheyDoNotAskFor)
{
  struct Case {
    bool start, firstGuest, end;
    std::vector<int> waiting;
  };
  const Case cases[] = {
      {false, false, false, {}},     {true, false, false, {1}},   {false, true, false, {2}},
      {false, false, true, {3}},     {true, true, true, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    comments.configureSessionCommentsBase(config(c.start, c.firstGuest, c.end, oneOfEach()));
    EXPECT_EQ(ids(comments.waitingSessionComments()), c.waiting);
  }
  EXPECT_EQ(changes, 0) << "the set-up announces for itself";
  EXPECT_EQ(config(true, true, true, oneOfEach())->sessionComments().size(), 3u);
  comments.configureSessionCommentsBase(SmartPtr<RemoteAccessConfigurationValue>());
  EXPECT_FALSE(comments.hasSessionComments());
}

TEST_F(SessionCommentCollection, TheStartCommentsBecomeActiveAndAnActiveIdStays)
{
  Comment start = comment(2, TIMING_SESSION_START, 2);
  start.caption = "unanswered start";
  comments.configureSessionCommentsBase(
      config(true, true, true, {comment(1, TIMING_SESSION_START, 2), start, comment(3, TIMING_SESSION_END, 2)}));
  comments.configureStartSessionComments();
  EXPECT_EQ(ids(comments.currentActiveSessionComments()), (std::vector<int>{1, 2}));
  EXPECT_EQ(ids(comments.waitingSessionComments()), (std::vector<int>{3}));
  EXPECT_TRUE(comments.hasOutStandingSessionComments());

  // An end comment with the start comment's id: the active one stays.
  comments.configureSessionCommentsBase(config(true, true, true, {comment(2, TIMING_SESSION_END, 2)}));
  comments.moveToActive(TIMING_SESSION_END);
  EXPECT_EQ(comments.currentActiveSessionComments().at(2).caption, "unanswered start");
  EXPECT_TRUE(comments.waitingSessionComments().empty());
  comments.moveToActive(TIMING_FIRST_GUEST);
  EXPECT_EQ(ids(comments.currentActiveSessionComments()), (std::vector<int>{1, 2}));
}

TEST_F(SessionCommentCollection, InvisibleCommentsArePostedWithTheirPresetValueIntoTheirChats)
{
  comments.configureSessionCommentsBase(
      config(true, true, true,
             {comment(1, TIMING_SESSION_START, 0, "zero"), comment(2, TIMING_SESSION_START, 4, "four"),
              comment(3, TIMING_SESSION_START, 2, "asked"), comment(4, TIMING_SESSION_END, 0, "later")}));
  comments.configureStartSessionComments();
  comments.handleInvisibleCommentsByTiming(TIMING_SESSION_START);
  EXPECT_EQ(inquiryChat->posted, std::vector<std::string>{sender + "|1|zero"}) << "kind 4 not into the inquiry's";
  EXPECT_EQ(sessionChat->posted, (std::vector<std::string>{sender + "|1|zero", sender + "|2|four"}));
  EXPECT_EQ(ids(comments.currentActiveSessionComments()), std::vector<int>{3}) << "the visible one waits";
  EXPECT_EQ(changes, 1);
  comments.handleInvisibleCommentsByTiming(TIMING_SESSION_START);
  EXPECT_EQ(changes, 2) << "also when nothing was posted";
  EXPECT_EQ(sessionChat->posted.size(), 2u);
  EXPECT_EQ(sender, "Fernwartungskommentar");
}

TEST_F(SessionCommentCollection, AnAnswerFindsItsCommentById)
{
  comments.configureSessionCommentsBase(
      config(true, false, true, {comment(1, TIMING_SESSION_START, 2), comment(5, TIMING_SESSION_START, 4),
                                 comment(7, TIMING_SESSION_END, 2)}));
  comments.configureStartSessionComments();
  comments.addSessionCommentValue(7, "not yet active");
  comments.addSessionCommentValue(2, "nobody");
  EXPECT_TRUE(sessionChat->posted.empty());
  EXPECT_EQ(changes, 0) << "an unknown id changes nothing";
  comments.addSessionCommentValue(1, "Drucker geht");
  EXPECT_EQ(inquiryChat->posted, std::vector<std::string>{sender + "|1|Drucker geht"});
  EXPECT_EQ(sessionChat->posted, std::vector<std::string>{sender + "|1|Drucker geht"});
  EXPECT_EQ(changes, 1);
  comments.addSessionCommentValue(5, "fact");
  EXPECT_EQ(inquiryChat->posted.size(), 1u) << "an answered kind 4 is still only the session's";
  EXPECT_EQ(sessionChat->posted.back(), sender + "|5|fact");
  EXPECT_TRUE(comments.currentActiveSessionComments().empty());
  EXPECT_TRUE(comments.hasOutStandingSessionComments()) << "an end comment waits";
  comments.ignoreRemainingComments();
  EXPECT_FALSE(comments.hasSessionComments());
  EXPECT_FALSE(comments.hasOutStandingSessionComments());
  EXPECT_EQ(changes, 3);
}

}  // namespace
