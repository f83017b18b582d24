// The transition tables of both editions, run: for every state of an
// edition and every application event, with stand-ins holding each state
// at rest, posting the event moves the machine to the row's target or
// leaves it where it is; no state has two rows on one event; and the cases
// that must not move (LOST_RIGHT_TO_LIFE in the checks, the summaries, the
// inquiry end, the end screen and the decisions; QUIT_IF_START_SCREEN_EVENT
// outside the start screen; CANCEL_EVENT in a session; UI_RESTORE outside
// the end screen; in the remote host CONNECT_TO_EVENT on the start screen
// and UI_RESTORE during a session) do not.
#pragma push_macro("emit")
#undef emit
#include "delegate/Signal.h"
#pragma pop_macro("emit")
#include "support/EditionTables.h"
#include "support/StateMachineWorld.h"

#include "applet/EditionTransitions.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace client::testing;
using namespace application;

const std::vector<EditionTransitions::Row>& rowsOf(Edition edition)
{
  return edition == Edition::CustomerModule ? EditionTransitions::customerModule() : EditionTransitions::remoteHost();
}

const std::vector<ExpectedRow>& expectedRowsOf(Edition edition)
{
  return edition == Edition::CustomerModule ? expectedCustomerModuleRows() : expectedRemoteHostRows();
}

// Where the edition's machine must go from each state on each event that
// moves it.
std::map<std::pair<std::string, int>, std::string> expectedMovesOf(Edition edition)
{
  std::map<std::pair<std::string, int>, std::string> moves;
  for (const auto& [from, event, to] : expectedRowsOf(edition)) moves[{from, event}] = to;
  return moves;
}

// Runs every (state, event) pair of the edition through a machine of
// stand-ins; the pairs that moved, with where to.
std::map<std::pair<std::string, int>, std::string> observedMoves(Edition edition, ClientWorld& world)
{
  std::set<std::string> states;
  for (const auto& row : expectedRowsOf(edition)) states.insert(std::get<0>(row));
  std::map<std::pair<std::string, int>, std::string> moved;
  for (const std::string& state : states) {
    std::unique_ptr<TestMachine> m;
    for (int event = CLOSE_VIEW_EVENT; event <= APP_STARTS_TO_SHUT_DOWN; ++event) {
      if (!m) {
        m = std::make_unique<TestMachine>(*world.facade, edition);
        m->startIn(state);
        EXPECT_EQ(m->current(), state);
      }
      m->post(static_cast<AppEventName>(event));
      if (m->current() == state) continue;
      moved[{state, event}] = m->current();
      m.reset();
    }
  }
  return moved;
}

class EditionTransitionsTable : public ::testing::TestWithParam<Edition> {};

TEST_P(EditionTransitionsTable, EveryEventInEveryStateMovesToItsRowsTargetOrNowhere)
{
  const Edition edition = GetParam();
  inGermanProgram([edition] {
    ClientWorld world;
    EXPECT_EQ(observedMoves(edition, world), expectedMovesOf(edition));
  });
}

TEST_P(EditionTransitionsTable, TheProgramsTableHasTheEditionsRowsInTheirOrder)
{
  std::vector<ExpectedRow> rows;
  for (const EditionTransitions::Row& row : rowsOf(GetParam())) rows.emplace_back(row.from, row.event, row.to);
  EXPECT_EQ(rows, expectedRowsOf(GetParam()));
}

TEST_P(EditionTransitionsTable, NoStateHasTwoRowsOnOneEvent)
{
  std::set<std::pair<std::string, int>> seen;
  for (const EditionTransitions::Row& row : rowsOf(GetParam()))
    EXPECT_TRUE(seen.insert({row.from, row.event}).second) << row.from << " on " << row.event;
  EXPECT_EQ(rowsOf(GetParam()).size(), GetParam() == Edition::CustomerModule ? 32u : 25u);
}

INSTANTIATE_TEST_SUITE_P(Editions, EditionTransitionsTable,
                         ::testing::Values(Edition::CustomerModule, Edition::RemoteHost),
                         [](const ::testing::TestParamInfo<Edition>& info) {
                           return info.param == Edition::CustomerModule ? "CustomerModule" : "RemoteHost";
                         });

struct Unmoved {
  Edition edition;
  const char* state;
  AppEventName event;
};

TEST(EditionTransitionsCases, TheNamedCasesLeaveTheStateWhereItIs)
{
  std::vector<Unmoved> cases;
  for (const char* state : {"CheckServerChangeState", "ShowNotConfirmedInquiryAbstractsState",
                            "CheckForAndInstallUpdatesState", "AdHoc_InquiryEndState", "EndScreenState",
                            "decideToLeaveApplication", "stop_ZUD_Service"})
    cases.push_back({Edition::CustomerModule, state, LOST_RIGHT_TO_LIFE});
  for (const char* state : {"CheckServerChangeState", "ShowNotConfirmedInquiryAbstractsState", "AdHoc_WaitingState",
                            "AdHoc_RemoteAccessState", "AdHoc_InquiryEndState", "SwitchProductVersionState",
                            "CheckForAndInstallUpdatesState", "EndScreenState"})
    cases.push_back({Edition::CustomerModule, state, QUIT_IF_START_SCREEN_EVENT});
  cases.push_back({Edition::CustomerModule, "AdHoc_RemoteAccessState", CANCEL_EVENT});
  for (const char* state : {"AdHoc_StartScreenState", "AdHoc_WaitingState", "AdHoc_RemoteAccessState",
                            "AdHoc_InquiryEndState", "SwitchProductVersionState", "CheckServerChangeState"})
    cases.push_back({Edition::CustomerModule, state, UI_RESTORE});
  cases.push_back({Edition::RemoteHost, "RH_StartScreenState", CONNECT_TO_EVENT});
  cases.push_back({Edition::RemoteHost, "RH_SupportSessionState", UI_RESTORE});
  cases.push_back({Edition::RemoteHost, "ShowNotConfirmedInquiryAbstractsState", LOST_RIGHT_TO_LIFE});
  for (const Unmoved& c : cases) {
    SCOPED_TRACE(std::string(c.state) + " on " + std::to_string(c.event));
    for (const EditionTransitions::Row& row : rowsOf(c.edition))
      EXPECT_FALSE(row.from == std::string(c.state) && row.event == c.event) << "a row moves it to " << row.to;
  }
  // Both ends of the remote host's LOST_RIGHT_TO_LIFE: from every state of
  // the edition but the summaries.
  std::set<std::string> ending;
  for (const EditionTransitions::Row& row : EditionTransitions::remoteHost())
    if (row.event == LOST_RIGHT_TO_LIFE && row.to == std::string(EditionTransitions::cFinal)) ending.insert(row.from);
  EXPECT_EQ(ending, (std::set<std::string>{"findInitialUI_State", "RH_AwaitSessionState", "RH_StartScreenState",
                                           "RH_WaitingState", "SwitchProductVersionState", "RH_SupportSessionState",
                                           "RH_InquiryEndState"}));
}

}  // namespace
