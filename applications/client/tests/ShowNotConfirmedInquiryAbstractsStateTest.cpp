// The unconfirmed summaries at the start of either edition: one window per
// summary in the keeper's order before DONE_EVENT, none for a process that
// is not interactive; an unreadable summary opens no window and is removed;
// closing one window confirms only its summary; the machine's record of
// summary windows shuts the open ones at quit, geometry saved and summaries
// kept for the next start.
#pragma push_macro("emit")
#undef emit
#include "LogCapture.h"
#pragma pop_macro("emit")
#include "support/SummaryWindowsWorld.h"

#include "applet/ShowNotConfirmedInquiryAbstractsState.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace {

using namespace client::testing;
using namespace application;
TEST(ShowNotConfirmedInquiryAbstractsState, WithoutSummariesOnlyDoneFollows)
{
  inGermanProgram([] {
    SummaryWindowsWorld w;
    w.startIn("ShowNotConfirmedInquiryAbstractsState");
    EXPECT_TRUE(w.windows().empty());
    EXPECT_EQ(w.machine->probe.count(DONE_EVENT), 1);
    EXPECT_EQ(w.machine->current(), "AdHoc_StartScreenState");
  });
}

TEST(ShowNotConfirmedInquiryAbstractsState, OneWindowPerSummaryInListOrderAndClosingOneConfirmsOnlyIt)
{
  for (Edition edition : {Edition::CustomerModule, Edition::RemoteHost}) {
    SCOPED_TRACE(edition == Edition::CustomerModule ? "customer module" : "remote host");
    inGermanProgram([edition] {
      SummaryWindowsWorld w(edition == Edition::CustomerModule ? norvale::STARTED_BY_USER_AS_INTERACTIVE
                                                          : norvale::STARTED_BY_SERVICE_AS_INTERACTIVE);
      for (int i = 0; i < 3; ++i) w.keeper->add(fullSummary());
      const std::deque<dm::UUID> ids = w.keeper->abtracts();
      ASSERT_EQ(ids.size(), 3u);
      w.startIn("ShowNotConfirmedInquiryAbstractsState", edition);
      EXPECT_EQ(w.machine->current(),
                edition == Edition::CustomerModule ? "AdHoc_StartScreenState" : "RH_AwaitSessionState");
      std::vector<SingleEndView*> windows = w.windows();
      ASSERT_EQ(windows.size(), 3u) << "all open before DONE_EVENT moved the machine on";
      for (SingleEndView* window : windows) EXPECT_TRUE(window->isVisible());
      EXPECT_FALSE(w.config->hasGeometry("ClientSingleEndView"));

      // The middle window belongs to the middle summary, and only it goes.
      windows[1]->close();
      settle();
      EXPECT_EQ(w.keeper->abtracts(), (std::deque<dm::UUID>{ids[0], ids[2]}));
      EXPECT_EQ(w.windows().size(), 2u) << "the other windows stay";
      EXPECT_TRUE(w.config->hasGeometry("ClientSingleEndView"));
      EXPECT_FALSE(w.config->hasGeometry("ClientMainView"));
      w.windows().front()->close();
      settle();
      EXPECT_EQ(w.keeper->abtracts(), (std::deque<dm::UUID>{ids[2]}));
      EXPECT_EQ(w.machine->probe.count(DONE_EVENT), 1) << "a closed window posts nothing to the machine";
    });
  }
}

TEST(ShowNotConfirmedInquiryAbstractsState, AProcessThatIsNotInteractiveShowsNoneAndKeepsThem)
{
  inGermanProgram([] {
    SummaryWindowsWorld w(norvale::STARTED_BY_SERVICE_AS_NON_INTERACTIVE);
    w.keeper->add(fullSummary());
    w.keeper->add(fullSummary());
    w.startIn("ShowNotConfirmedInquiryAbstractsState", Edition::RemoteHost);
    EXPECT_TRUE(w.windows().empty());
    EXPECT_EQ(w.machine->current(), "RH_AwaitSessionState");
    EXPECT_EQ(w.keeper->abtracts().size(), 2u);
  });
}

TEST(ShowNotConfirmedInquiryAbstractsState, AnUnreadableSummaryOpensNoWindowAndIsRemoved)
{
  inGermanProgram([] {
    SummaryWindowsWorld w;
    const dm::UUID good = w.keeper->add(fullSummary());
    // Written after the keeper's own start check, as by another program.
    const dm::UUID broken = w.config->saveInquiryAbstractJson("[[\"1.5\",\"kaputt\"]]");
    ASSERT_EQ(w.keeper->abtracts().size(), 2u);
    norvale::testing::LogCapture log;
    w.startIn("ShowNotConfirmedInquiryAbstractsState");
    EXPECT_EQ(w.windows().size(), 1u);
    EXPECT_EQ(w.keeper->abtracts(), std::deque<dm::UUID>{good});
    const auto lines = log.linesWith(broken);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 1) << "an error line";
    EXPECT_EQ(w.machine->current(), "AdHoc_StartScreenState");
  });
}

TEST(ShowNotConfirmedInquiryAbstractsState, AtQuitOpenWindowsCloseWithGeometryAndShowAgainAtTheNextStart)
{
  inGermanProgram([] {
    {
      SummaryWindowsWorld w;
      w.keeper->add(fullSummary());
      w.keeper->add(fullSummary());
      w.startIn("ShowNotConfirmedInquiryAbstractsState");
      ASSERT_EQ(w.windows().size(), 2u);
      QPointer<SingleEndView> first = w.windows()[0];
      SummaryWindows::of(w.machine->machine).closeAll();
      EXPECT_TRUE(first.isNull()) << "gone before the model goes";
      EXPECT_TRUE(w.windows().empty());
      EXPECT_TRUE(w.config->hasGeometry("ClientSingleEndView"));
      settle();
      EXPECT_EQ(w.keeper->abtracts().size(), 2u) << "no close handler ran";
    }
    SummaryWindowsWorld restarted;
    EXPECT_EQ(restarted.keeper->abtracts().size(), 2u);
    restarted.startIn("ShowNotConfirmedInquiryAbstractsState");
    EXPECT_EQ(restarted.windows().size(), 2u);
  });
}

}  // namespace
