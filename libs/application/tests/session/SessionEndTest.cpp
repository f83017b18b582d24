// The owner's session at its end: the closing states from
// SESSION_STOPPING_RECORD to SESSION_CLOSED with their announcements, the
// facts of a support case, the end comments, the report and the answer of
// "close", which waits for the session to leave its inquiry.
#include "support/LogCapture.h"
#include "domainmodel/DO_Observer.h"
#include "domainmodel/inquiry/InquiryClientInformation.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "support/SessionEndWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace application::testing {
namespace {

using dm::SessionImpl;

class SessionEnds : public SessionEndWorld {
protected:
  void close(const SmartPtr<SessionImpl>& session) { session->close(session->localCaller(), answers.ok(), answers.err()); }
  // Makes the fixture's inquiry a support case with a description object
  // holding `text` on the server.
  void makeSupportCase(const std::string& text)
  {
    inquiry->changeReasonOfCreation(dm::SupporterCreatedSupportCase);
    inquiry->set(17u);
    inquiry->descriptionTitle("Drucker");
    SmartPtr<dm::InquiryDescription> description;
    owner.facade->createOnServer(dm::Identity("InquiryDescription~" + inquiry->getIdentity().substr(8)),
                                 [&description](const SmartPtr<dm::DomainObject>& made) {
                                   description = SmartPtr<dm::InquiryDescription>(
                                       dynamic_cast<dm::InquiryDescription*>(made.get()));
                                 },
                                 {});
    main.drain();
    ASSERT_TRUE(description);
    keep(description);
    description->description(text);
    description->updateContentToServerIfChanged();
    inquiry->set(description);
    main.drain();
  }
  std::vector<std::string> facts() const
  {
    std::vector<std::string> found;
    for (const std::string& d : details(sessionChat))
      if (d.find("|comment|") != std::string::npos) found.push_back(d);
    return found;
  }

  CallAnswers answers;
};

// Each state once, then once more for the observer that waits for the end.
const std::vector<std::string> cEveryStep = {
    "SESSION_STOPPING_RECORD",     "SESSION_START_COLLECTING_COMMENTS", "SESSION_COLLECTING_INQUIRY_COMMENTS",
    "SESSION_COLLECTING_COMMENTS", "SESSION_GENERATE_REPORT",           "SESSION_CLOSED",
    "SESSION_CLOSED"};

TEST_F(SessionEnds, APlainSessionWalksEveryClosingStateInsideTheOneCloseAndAnswersOnceErased)
{
  const SmartPtr<SessionImpl> session = open();
  ASSERT_TRUE(session);
  close(session);
  EXPECT_EQ(session->state(), dm::SESSION_CLOSED);
  EXPECT_EQ(seen("notify "), cEveryStep);
  // The answer waits for the erasure from the inquiry and the destruction.
  EXPECT_TRUE(answers.got.empty());
  main.drain();
  EXPECT_EQ(answers.got, std::vector<std::string>{"ok"});
  EXPECT_EQ(factories.jobs, std::vector<std::string>{"destroySession " + session->getAddr()});
  EXPECT_TRUE(reports.empty());
}

TEST_F(SessionEnds, AFailedDestructionReachesTheCallerOfClose)
{
  factories.destroyAnswer = hx::sl_ObjectWasRemoved;
  const SmartPtr<SessionImpl> session = open();
  ASSERT_TRUE(session);
  close(session);
  main.drain();
  EXPECT_EQ(answers.got, std::vector<std::string>{std::to_string(static_cast<int>(hx::sl_ObjectWasRemoved))});
}

TEST_F(SessionEnds, WithTheReportFlagItWaitsInGeneratingReportUntilTheCreatorAnswers)
{
  installReportCreator();
  SessionSettings settings;
  settings.report = true;
  const SmartPtr<SessionImpl> session = open(settings);
  ASSERT_TRUE(session);
  close(session);
  EXPECT_EQ(session->state(), dm::SESSION_GENERATING_REPORT);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports.front().find(".xml"), std::string::npos) << reports.front();
  main.drain();
  EXPECT_EQ(session->state(), dm::SESSION_GENERATING_REPORT);
  EXPECT_TRUE(answers.got.empty());
  answerReport();
  EXPECT_EQ(session->state(), dm::SESSION_CLOSED);
  main.drain();
  EXPECT_EQ(answers.got, std::vector<std::string>{"ok"});
  EXPECT_EQ(reports.size(), 1u);
}

// Without a report creator the report task never starts, and its answer
// would never come.
TEST_F(SessionEnds, WithTheReportFlagAndNoCreatorItClosesAtOnceWithOneLine)
{
  SessionSettings settings;
  settings.report = true;
  const SmartPtr<SessionImpl> session = open(settings);
  ASSERT_TRUE(session);
  norvale::testing::LogCapture log;
  close(session);
  EXPECT_EQ(session->state(), dm::SESSION_CLOSED);
  EXPECT_EQ(seen("notify "), cEveryStep);
  EXPECT_EQ(log.linesWith("no report creator").size(), 1u);
  main.drain();
  EXPECT_EQ(answers.got, std::vector<std::string>{"ok"});
}

TEST_F(SessionEnds, ASupportCaseWaitsForItsDescriptionThenPostsTheSixFactsIntoTheSessionChatOnly)
{
  const struct {
    bool clientInformation;
    std::vector<std::string> values;  // of the facts 10 to 15
  } cases[] = {
      {false, {"17", "", "", "", "Drucker", "druckt nicht"}},
      {true, {"17", "K-42", "Acme GmbH", "Anna Muster", "Drucker", "druckt nicht"}},
  };
  for (const auto& c : cases) {
    ASSERT_NO_FATAL_FAILURE(makeSupportCase("druckt nicht"));
    if (c.clientInformation)
      inquiry->clientInformation(
          dm::Inquiry::InquiryClientInformation::create("Acme GmbH", "Anna Muster", "0711", "K-42"));
    const SmartPtr<SessionImpl> session = open();
    ASSERT_TRUE(session);
    answers.got.clear();
    close(session);
    EXPECT_EQ(session->state(), dm::SESSION_COLLECTING_INQUIRY_COMMENTS);
    main.drain();
    EXPECT_EQ(session->state(), dm::SESSION_CLOSED);
    const char* captions[] = {"Supportfall-ID", "Kundennummer", "Firma", "Kundenname", "Supportfall-Titel",
                              "Supportfall-Beschreibung"};
    std::vector<std::string> expected;
    for (int i = 0; i < 6; ++i) expected.push_back("Fernwartungskommentar|comment|" + std::string(captions[i]) + "|" + c.values[i]);
    EXPECT_EQ(facts(), expected) << c.clientInformation;
    EXPECT_TRUE(seen("inquiry comment").empty());
    EXPECT_EQ(answers.got, std::vector<std::string>{"ok"});
    // The next row's session and chats.
    inquiry = obtainInquiry(owner, true, c.clientInformation ? "i3" : "i2");
    inquiry->overtakeInquiryBySupporter(SmartPtr<dm::Supporter>(supporter.get()));
    main.drain();
  }
}

TEST_F(SessionEnds, AFailedDescriptionSearchGoesOnToTheEndCommentsWithoutFacts)
{
  inquiry->changeReasonOfCreation(dm::ClientCreatedSupportCase);
  main.drain();
  SessionSettings settings;
  settings.endComments = true;
  settings.comments = {endComment(30, 2)};
  const SmartPtr<SessionImpl> session = open(settings);
  ASSERT_TRUE(session);
  close(session);
  EXPECT_EQ(session->state(), dm::SESSION_COLLECTING_INQUIRY_COMMENTS);
  main.drain();
  // The visible end comment holds it until it is answered.
  EXPECT_EQ(session->state(), dm::SESSION_COLLECTING_COMMENTS);
  EXPECT_TRUE(facts().empty());
  ASSERT_EQ(session->currentActiveSessionComments().count(30), 1u);
  EXPECT_TRUE(answers.got.empty());
  session->addSessionCommentValue(30, "erledigt");
  EXPECT_EQ(session->state(), dm::SESSION_CLOSED);
  EXPECT_EQ(facts(), std::vector<std::string>{"Fernwartungskommentar|comment|Ende 30|erledigt"});
  main.drain();
  EXPECT_EQ(answers.got, std::vector<std::string>{"ok"});
}

TEST_F(SessionEnds, InvisibleEndCommentsArePostedAtOnceAndGiveOneReportTask)
{
  installReportCreator();
  SessionSettings settings;
  settings.endComments = true;
  settings.report = true;
  settings.comments = {endComment(30, 0, "a"), endComment(31, 0, "b")};
  const SmartPtr<SessionImpl> session = open(settings);
  ASSERT_TRUE(session);
  close(session);
  EXPECT_EQ(session->state(), dm::SESSION_GENERATING_REPORT);
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_EQ(seen("notify SESSION_GENERATE_REPORT").size(), 1u);
  EXPECT_EQ(seen("inquiry comment "), (std::vector<std::string>{"Ende 30", "Ende 31"}));
  EXPECT_EQ(seen("session comment "), (std::vector<std::string>{"Ende 30", "Ende 31"}));
  main.drain();
  EXPECT_EQ(reports.size(), 1u);
  answerReport();
  main.drain();
  EXPECT_EQ(answers.got, std::vector<std::string>{"ok"});
}

TEST_F(SessionEnds, WithTheEndCommentsFlagClearNoEndCommentIsAskedAndTheFactsStillCome)
{
  ASSERT_NO_FATAL_FAILURE(makeSupportCase("x"));
  SessionSettings settings;
  settings.comments = {endComment(30, 2)};
  const SmartPtr<SessionImpl> session = open(settings);
  ASSERT_TRUE(session);
  close(session);
  main.drain();
  EXPECT_EQ(session->state(), dm::SESSION_CLOSED);
  EXPECT_EQ(facts().size(), 6u);
  EXPECT_TRUE(seen("session comment Ende").empty());
  EXPECT_EQ(answers.got, std::vector<std::string>{"ok"});
}

TEST_F(SessionEnds, TheReportsEndClosesFromAnyState)
{
  installReportCreator();
  SessionSettings reporting;
  reporting.report = true;
  SessionSettings asking;
  asking.endComments = true;
  asking.comments = {endComment(30, 2)};
  const struct {
    SessionSettings settings;
    bool closing;
    dm::SessionState before;
  } cases[] = {
      {SessionSettings(), false, dm::SESSION_OPEN},
      {asking, true, dm::SESSION_COLLECTING_COMMENTS},
      {reporting, true, dm::SESSION_GENERATING_REPORT},
  };
  for (const auto& c : cases) {
    const SmartPtr<SessionImpl> session = open(c.settings);
    ASSERT_TRUE(session);
    answers.got.clear();
    if (c.closing) close(session);
    ASSERT_EQ(session->state(), c.before);
    session->onReportCreationDone();
    EXPECT_EQ(session->state(), dm::SESSION_CLOSED) << c.before;
    main.drain();
    EXPECT_EQ(answers.got, c.closing ? std::vector<std::string>{"ok"} : std::vector<std::string>{}) << c.before;
  }
  // The report task of the third row answers late: nothing moves.
  answerReport();
  EXPECT_EQ(reports.size(), 1u);
}

TEST_F(SessionEnds, ASessionAlreadyClosedWhenItsObserverIsMadeAnswersOnce)
{
  const SmartPtr<SessionImpl> session = open();
  ASSERT_TRUE(session);
  session->state(dm::SESSION_CLOSED);
  int calls = 0;
  const SmartPtr<dm::DO_Observer> observer = dm::DO_Observer::create(session.get(), [&](bool* done) {
    ++calls;
    session->awaitAndSignalizeClosedSession(done, answers.ok(), answers.err());
  });
  ASSERT_TRUE(observer);
  main.drain();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(observer->isWaiting());
  EXPECT_EQ(answers.got, std::vector<std::string>{"ok"});
  session->notifyChange();
  main.drain();
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace application::testing
