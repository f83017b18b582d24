// The remote host's end of a support case: a remote-host access session
// without chat postings gives no window and stores nothing; with postings,
// or for a case the user requested, the summary is stored and shown in a
// window of the machine's record; the event back to the resting state names
// the kind of case; closing a window confirms exactly its summary and moves
// nothing.
#pragma push_macro("emit")
#undef emit
#include "delegate/Signal.h"
#include "domainmodel/user/ConsoleUser.h"
#pragma pop_macro("emit")
#include "support/RemoteHostWorld.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

using namespace client::testing;
using namespace application;

struct HostEndWorld : RemoteHostWorld {
  HostEndWorld()
  {
    model->assigned = true;
    joins();
    rest();
    EXPECT_EQ(m->current(), "RH_SupportSessionState");
    // The resting state must not start the next session at once.
    joins(SmartPtr<dm::User>(new dm::ConsoleUser));
  }
  // A case ends with the summary; the machine rests again.
  void caseEnds(const SmartPtr<dm::InquiryAbstractValue>& summary)
  {
    if (m->current() != "RH_SupportSessionState") {
      m->post(InquiryEvent::create(User(user.get()), ReadModel(model.get())));
      ASSERT_EQ(m->current(), "RH_SupportSessionState");
    }
    m->post(LeaveSessionEvent::create(summary));
    EXPECT_EQ(m->current(), "RH_AwaitSessionState");
  }
};

SmartPtr<dm::InquiryAbstractValue> remoteHostAccess(bool withPostings)
{
  SmartPtr<dm::InquiryAbstractValue> summary =
      withPostings ? fullSummary() : SmartPtr<dm::InquiryAbstractValue>(new dm::InquiryAbstractValue());
  summary->reasonOfCreation = dm::SessionForRemoteHostAccess;
  return summary;
}

TEST(RH_InquiryEndState, ARemoteHostAccessWithoutPostingsShowsAndStoresNothing)
{
  inGermanProgram([] {
    HostEndWorld w;
    w.caseEnds(remoteHostAccess(false));
    EXPECT_TRUE(w.windows().empty());
    EXPECT_TRUE(w.keeper->abtracts().empty());
    EXPECT_EQ(w.m->probe.count(RH_SESSION_DONE_EVENT), 1);
    EXPECT_EQ(w.m->probe.count(ADHOC_SESSION_DONE_EVENT), 0);
  });
}

TEST(RH_InquiryEndState, AShownSummaryIsStoredInAWindowOfTheRecordAndTheEventNamesTheCase)
{
  struct Case {
    bool remoteHost;
    AppEventName done;
  };
  for (const Case& c : {Case{true, RH_SESSION_DONE_EVENT}, Case{false, ADHOC_SESSION_DONE_EVENT}}) {
    SCOPED_TRACE(c.remoteHost);
    inGermanProgram([&c] {
      HostEndWorld w;
      w.caseEnds(c.remoteHost ? remoteHostAccess(true) : fullSummary());
      ASSERT_EQ(w.windows().size(), 1u);
      EXPECT_TRUE(w.windows().front()->isVisible());
      ASSERT_EQ(w.keeper->abtracts().size(), 1u);
      EXPECT_EQ(w.m->probe.count(c.done), 1);
      EXPECT_EQ(w.m->probe.count(c.done == RH_SESSION_DONE_EVENT ? ADHOC_SESSION_DONE_EVENT : RH_SESSION_DONE_EVENT),
                0);
      w.windows().front()->close();
      settle();
      EXPECT_TRUE(w.config->hasGeometry("ClientMainView"));
    });
  }
}

TEST(RH_InquiryEndState, ClosingAWindowConfirmsExactlyItsSummaryAndMovesNothing)
{
  inGermanProgram([] {
    HostEndWorld w;
    w.caseEnds(fullSummary());
    const std::deque<dm::UUID> first = w.keeper->abtracts();
    ASSERT_EQ(first.size(), 1u);
    w.caseEnds(remoteHostAccess(true));
    ASSERT_EQ(w.keeper->abtracts().size(), 2u);
    ASSERT_EQ(w.windows().size(), 2u);
    const std::size_t events = w.m->probe.seen.size();
    w.windows()[1]->close();
    settle();
    EXPECT_EQ(w.keeper->abtracts(), first) << "the second window confirms the second case";
    EXPECT_EQ(w.windows().size(), 1u);
    EXPECT_EQ(w.m->current(), "RH_AwaitSessionState");
    EXPECT_EQ(w.m->probe.seen.size(), events) << "nothing posted on the machine's bus";
    w.windows()[0]->close();
    settle();
    EXPECT_TRUE(w.keeper->abtracts().empty());
  });
}

}  // namespace
