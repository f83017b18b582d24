// The end screen state in the customer module's machine: the end page of
// the newest support session (its summary's page, with a query of its own
// kept) opens with "langid" and "bs" and the machine goes on to stopping
// the service; without a session, or for an address that is no web page,
// nothing opens and the machine goes on all the same; UI_RESTORE returns
// to the start screen; each entry makes an end screen of its own.
#pragma push_macro("emit")
#undef emit
#include "support/SummaryValues.h"
#pragma pop_macro("emit")
#include "support/StateMachineWorld.h"

#include "applet/EndScreenState.h"
#include "presentation/UI/EndScreen.h"

#include "UrlCapture.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using namespace client::testing;
using namespace application;

using LeaveSessionEvent = AppEvent<LEAVE_SESSION_EVENT, SmartPtr<dm::InquiryAbstractValue>>;

SmartPtr<dm::InquiryAbstractValue> summaryWithPage(const std::string& address)
{
  SmartPtr<dm::InquiryAbstractValue> summary = fullSummary();
  summary->guestEndSplashScreenUrl = address.empty()
                                         ? dm::SplashScreenUrlValue()
                                         : dm::SplashScreenUrlValue(dm::Url(sl::Url(address)), hx::Point(640, 480), 7);
  return summary;
}

struct EndWorld : ClientWorld {
  EndWorld()
  {
    m.startIn("AdHoc_RemoteAccessState");
  }
  // A support session that ends with the summary, back on the start screen.
  void sessionEnds(const SmartPtr<dm::InquiryAbstractValue>& summary)
  {
    if (m.current() != "AdHoc_RemoteAccessState") {
      m.post(ENTER_INQUIRY_EVENT);
      ASSERT_EQ(m.current(), "AdHoc_RemoteAccessState");
    }
    m.post(LeaveSessionEvent::create(summary));
    ASSERT_EQ(m.current(), "AdHoc_InquiryEndState");
    m.post(DONE_EVENT);
    ASSERT_EQ(m.current(), "AdHoc_StartScreenState");
  }
  QStringList opened() const
  {
    QStringList texts;
    for (const QUrl& url : capture.urls()) texts << url.toString();
    return texts;
  }

  norvale::testing::UrlCapture capture{{QStringLiteral("javascript")}};
  TestMachine m{*facade, Edition::CustomerModule,
                {{"EndScreenState", [](AppStateMachine& machine, application::service::DO_Repository& repository) {
                    return EndScreenState::createAndAddTo(machine, repository);
                  }}}};
};

TEST(EndScreenState, OpensTheEndPageOfTheSessionWithItsQueryAndGoesOnToStopTheService)
{
  inGermanProgram([] {
    EndWorld w;
    w.sessionEnds(summaryWithPage("https://127.0.0.1:8443/ende?x=1"));
    w.m.post(QUIT_EVENT);
    EXPECT_EQ(w.m.current(), "stop_ZUD_Service");
    ASSERT_EQ(w.capture.urls().size(), 1);
    const QUrl page = w.capture.urls().front();
    EXPECT_EQ(page.adjusted(QUrl::RemoveQuery).toString(), QStringLiteral("https://127.0.0.1:8443/ende"));
    EXPECT_EQ(QUrlQuery(page).queryItems(),
              (QList<QPair<QString, QString>>{{"x", "1"}, {"langid", "de-DE"}, {"bs", "mac_osx"}}));
    EXPECT_EQ(w.m.real<EndScreenState>("EndScreenState")->endScreen(), nullptr) << "released on exit";
  });
}

TEST(EndScreenState, OfTwoSessionsTheLaterPageOpens)
{
  inGermanProgram([] {
    EndWorld w;
    w.sessionEnds(summaryWithPage("https://127.0.0.1:8443/erste"));
    w.sessionEnds(summaryWithPage("https://127.0.0.1:8443/zweite"));
    // Through the leave question this time.
    w.m.post(QUIT_IF_START_SCREEN_EVENT);
    w.m.post(DECISION_YES);
    EXPECT_EQ(w.m.current(), "stop_ZUD_Service");
    EXPECT_EQ(w.opened(), QStringList{QStringLiteral("https://127.0.0.1:8443/zweite?langid=de-DE&bs=mac_osx")});
  });
}

TEST(EndScreenState, WithoutASessionOrAWebPageNothingOpensAndTheMachineGoesOn)
{
  // The empty address stands for a summary without a page.
  for (const char* address : {"", "file:///etc/passwd", "javascript:x", "none"}) {
    SCOPED_TRACE(address);
    inGermanProgram([address] {
      EndWorld w;
      if (std::string(address) == "none") {
        // No session: the inquiry end is never passed.
        w.m.post(ENTER_WAIT_FOR_SUPPORTER_EVENT);
        w.m.post(CANCEL_EVENT);
      } else {
        w.sessionEnds(summaryWithPage(address));
      }
      w.m.post(QUIT_EVENT);
      EXPECT_EQ(w.m.current(), "stop_ZUD_Service");
      EXPECT_TRUE(w.capture.urls().isEmpty()) << w.opened().join(' ').toStdString();
    });
  }
}

TEST(EndScreenState, UiRestoreReturnsToTheStartScreenAndASecondEntryPostsAgain)
{
  inGermanProgram([] {
    EndWorld w;
    w.sessionEnds(summaryWithPage("https://127.0.0.1:8443/ende"));
    auto* state = w.m.real<EndScreenState>("EndScreenState");
    RecordingState* start = w.m.recording("AdHoc_StartScreenState");
    const std::size_t before = start->entries.size();
    // The restore is on its way while the end screen is entered, so it is
    // handled before the end screen's own close.
    w.m.probe.post2EventBus(boost::shared_ptr<AbstractAppEvent>(new NamedEvent(QUIT_EVENT)));
    w.m.probe.post2EventBus(boost::shared_ptr<AbstractAppEvent>(new NamedEvent(UI_RESTORE)));
    settle();
    ASSERT_EQ(state->stateEntered(), 1u);
    ASSERT_EQ(start->entries.size(), before + 1);
    EXPECT_EQ(start->entries.back(), UI_RESTORE);
    EXPECT_TRUE(w.m.recording("stop_ZUD_Service")->entries.empty()) << "the program does not end";
    EXPECT_EQ(w.m.probe.count(CLOSE_VIEW_EVENT), 1) << "the first end screen posted";

    // The late close has led on from the start screen, to the leave
    // question; the user says yes.
    if (w.m.current() == "CheckForAndInstallUpdatesState") w.m.post(DONE_EVENT);
    ASSERT_EQ(w.m.current(), "decideToLeaveApplication");
    w.m.post(DECISION_YES);
    EXPECT_EQ(state->stateEntered(), 2u);
    EXPECT_EQ(w.m.current(), "stop_ZUD_Service");
    EXPECT_EQ(w.m.probe.count(CLOSE_VIEW_EVENT), 2) << "a new end screen posts its own";
    EXPECT_EQ(w.capture.urls().size(), 2);
  });
}

}  // namespace
