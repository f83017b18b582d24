// The remote host's start screen: each entry a new main window with the
// start view and one UI_RESTORE, also on re-entry from waiting; a
// connection ID handed in fills the company or the session field; an
// active inquiry of the logged-on user leads to waiting (unclaimed or
// reserved first) or to the session; closing returns to the resting state;
// a state made without its callables says so and makes no window.
#pragma push_macro("emit")
#undef emit
#include "delegate/Signal.h"
#pragma pop_macro("emit")
#include "support/RemoteHostWorld.h"

#include "LogCapture.h"

#include "presentation/UI/StartView.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace client::testing;
using namespace application;

using ConnectToEvent = AppEvent<CONNECT_TO_EVENT, std::string>;

// The restores the machine's participants posted since `mark`.
int restoresSince(const RemoteHostWorld& w, std::size_t mark)
{
  int n = 0;
  for (std::size_t i = mark; i < w.m->probe.seen.size(); ++i) n += w.m->probe.seen[i] == UI_RESTORE;
  return n;
}

TEST(RH_StartScreenState, EachEntryANewWindowWithTheStartViewAndOneRestore)
{
  inGermanProgram([] {
    RemoteHostWorld w;
    w.rest();
    std::size_t mark = w.m->probe.seen.size();
    w.m->post(CONNECT_TO_EVENT);
    ASSERT_EQ(w.m->current(), "RH_StartScreenState");
    const MainView* first = w.mainViews.mainView().get();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(w.start()->startView(), nullptr);
    EXPECT_EQ(w.start()->startView()->window(), first) << "the start view is the window's content";
    EXPECT_EQ(restoresSince(w, mark), 1);

    // To waiting and back by its cancel: the waiting state restores once,
    // the start screen once more, in a new window.
    w.membership->current = ReadModel(w.model.get());
    w.m->post(WaitEvent::create(User(w.user.get()), ReadModel(w.model.get())));
    ASSERT_EQ(w.m->current(), "RH_WaitingState");
    mark = w.m->probe.seen.size();
    w.m->post(CANCEL_EVENT);
    ASSERT_EQ(w.m->current(), "RH_StartScreenState");
    EXPECT_EQ(restoresSince(w, mark), 1);
    EXPECT_NE(w.mainViews.mainView().get(), first);
    EXPECT_EQ(w.start()->startView()->window(), w.mainViews.mainView().get());
    EXPECT_EQ(w.start()->stateEntered(), 2u);

    w.m->post(CLOSE_VIEW_EVENT);
    EXPECT_EQ(w.m->current(), "RH_AwaitSessionState");
    EXPECT_EQ(w.start()->startView(), nullptr) << "released on exit";
    EXPECT_EQ(w.mainViews.mainView(), nullptr);
  });
}

TEST(RH_StartScreenState, AConnectionIdHandedInFillsItsField)
{
  struct Case {
    const char* id;
    const char* company;
    const char* session;
  };
  for (const Case& c : {Case{"F 123 456 789", "F 123 456 789", ""}, Case{"12345678", "", "12345678"},
                        Case{"", "", ""}}) {
    SCOPED_TRACE(c.id);
    inGermanProgram([&c] {
      RemoteHostWorld w;
      w.rest();
      w.m->post(ConnectToEvent::create(c.id));
      ASSERT_EQ(w.m->current(), "RH_StartScreenState");
      StartView* view = w.start()->startView();
      ASSERT_NE(view, nullptr);
      auto* company = view->findChild<QLineEdit*>(QStringLiteral("lineEditCompanyId"));
      auto* session = view->findChild<QLineEdit*>(QStringLiteral("lineEditRemoteSupportId"));
      ASSERT_NE(company, nullptr);
      ASSERT_NE(session, nullptr);
      EXPECT_EQ(company->text(), QString::fromUtf8(c.company));
      EXPECT_EQ(session->text(), QString::fromUtf8(c.session));
    });
  }
}

TEST(RH_StartScreenState, AnActiveInquiryLeadsToWaitingOrToTheSessionUnclaimedFirst)
{
  struct Case {
    bool unclaimed, reserved, remoteAccess, assigned, atEntry;
    AppEventName posted;
  };
  const std::vector<Case> cases = {
      {true, false, true, false, false, ENTER_WAIT_FOR_SUPPORTER_EVENT},
      {false, true, false, false, true, ENTER_WAIT_FOR_SUPPORTER_EVENT},
      {false, false, true, false, false, ENTER_INQUIRY_EVENT},
      {false, false, false, true, true, ENTER_INQUIRY_EVENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.unclaimed << c.reserved << c.remoteAccess << c.assigned << c.atEntry);
    inGermanProgram([&c] {
      RemoteHostWorld w;
      w.rest();
      w.model->unclaimed = c.unclaimed;
      w.model->reserved = c.reserved;
      w.model->remoteAccess = c.remoteAccess;
      w.model->assigned = c.assigned;
      // The session state keeps a screen whose supporter is only away.
      w.model->lost = true;
      if (c.atEntry) w.joins();
      w.m->post(UI_RESTORE);
      if (!c.atEntry) {
        ASSERT_EQ(w.m->current(), "RH_StartScreenState");
        w.joins();
        w.membership->notifyChange();
        settle();
      }
      const std::vector<int> moves = w.seen({ENTER_WAIT_FOR_SUPPORTER_EVENT, ENTER_INQUIRY_EVENT});
      ASSERT_FALSE(moves.empty());
      EXPECT_EQ(moves.front(), c.posted);
      EXPECT_EQ(w.m->current(),
                c.posted == ENTER_INQUIRY_EVENT ? "RH_SupportSessionState" : "RH_WaitingState");
      EXPECT_EQ(w.start()->stateEntered(), 1u);
    });
  }
}

TEST(RH_StartScreenState, AnotherUserOrAReadModelThatDeniesTheUserSendsNothing)
{
  for (bool otherUser : {true, false}) {
    SCOPED_TRACE(otherUser);
    inGermanProgram([otherUser] {
      RemoteHostWorld w;
      w.rest();
      w.m->post(UI_RESTORE);
      w.model->unclaimed = true;
      if (otherUser)
        w.joins(SmartPtr<dm::User>(new dm::ConsoleUser));
      else {
        w.model->client.reset();
        w.joins();
      }
      w.membership->notifyChange();
      settle();
      EXPECT_EQ(w.m->current(), "RH_StartScreenState");
      EXPECT_TRUE(w.seen({ENTER_WAIT_FOR_SUPPORTER_EVENT, ENTER_INQUIRY_EVENT}).empty());
    });
  }
}

TEST(RH_StartScreenState, WithoutItsCallablesItSaysSoAndMakesNoWindow)
{
  for (bool getter : {false, true}) {
    SCOPED_TRACE(getter ? "no maker" : "no getter");
    inGermanProgram([getter] {
      norvale::testing::LogCapture log;
      RemoteHostWorld::Makers given;
      given.getter = getter;
      given.maker = !getter;
      RemoteHostWorld w(given);
      EXPECT_EQ(log.linesWith("RH_StartScreenState was made without a main-window getter or maker").size(), 1u);
      w.rest();
      w.m->post(UI_RESTORE);
      EXPECT_EQ(w.m->current(), "RH_StartScreenState");
      EXPECT_EQ(w.mainViews.mainView(), nullptr);
      EXPECT_EQ(w.start()->startView(), nullptr);
    });
  }
}

}  // namespace
