#pragma once
// The two editions' transition tables as the tests expect them, written
// out here on their own (not read from the program's tables), so that a
// wrong target or a missing or extra row in the program shows. One entry a
// transition, in the order in which the machine adds them; "final" names
// the final state.
#include <QEvent>
#include <QtStateMachine/QAbstractTransition>

#pragma push_macro("emit")
#undef emit
#include "presentation/applet/AppEventName.h"
#include "presentation/applet/AppTransition.h"
#pragma pop_macro("emit")

#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace client::testing {

// from, event, to.
using ExpectedRow = std::tuple<std::string, int, std::string>;

inline const std::vector<ExpectedRow>& expectedCustomerModuleRows()
{
  using namespace application;
  static const std::vector<ExpectedRow> rows = {
      {"findInitialUI_State", DECISION_NO, "CheckServerChangeState"},
      {"findInitialUI_State", LOST_RIGHT_TO_LIFE, "final"},
      {"CheckServerChangeState", DONE_EVENT, "ShowNotConfirmedInquiryAbstractsState"},
      {"CheckServerChangeState", QUIT_EVENT, "stop_ZUD_Service"},
      {"ShowNotConfirmedInquiryAbstractsState", DONE_EVENT, "AdHoc_StartScreenState"},
      {"AdHoc_StartScreenState", CLOSE_VIEW_EVENT, "CheckForAndInstallUpdatesState"},
      {"AdHoc_StartScreenState", QUIT_IF_START_SCREEN_EVENT, "decideToLeaveApplication"},
      {"AdHoc_StartScreenState", ENTER_INQUIRY_EVENT, "AdHoc_RemoteAccessState"},
      {"AdHoc_StartScreenState", ENTER_WAIT_FOR_SUPPORTER_EVENT, "AdHoc_WaitingState"},
      {"AdHoc_StartScreenState", SWITCH_PRODUCT_GENERATION, "SwitchProductVersionState"},
      {"AdHoc_StartScreenState", QUIT_EVENT, "EndScreenState"},
      {"AdHoc_StartScreenState", LOST_RIGHT_TO_LIFE, "final"},
      {"CheckForAndInstallUpdatesState", DONE_EVENT, "decideToLeaveApplication"},
      {"decideToLeaveApplication", DECISION_YES, "EndScreenState"},
      {"decideToLeaveApplication", DECISION_NO, "AdHoc_StartScreenState"},
      {"AdHoc_WaitingState", CANCEL_EVENT, "AdHoc_StartScreenState"},
      {"AdHoc_WaitingState", ENTER_INQUIRY_EVENT, "AdHoc_RemoteAccessState"},
      {"AdHoc_WaitingState", CLOSE_VIEW_EVENT, "decideToLeaveApplication"},
      {"AdHoc_WaitingState", QUIT_EVENT, "EndScreenState"},
      {"AdHoc_WaitingState", LOST_RIGHT_TO_LIFE, "final"},
      {"SwitchProductVersionState", LOST_RIGHT_TO_LIFE, "final"},
      {"SwitchProductVersionState", CANCEL_EVENT, "AdHoc_StartScreenState"},
      {"SwitchProductVersionState", QUIT_EVENT, "EndScreenState"},
      {"SwitchProductVersionState", CLOSE_VIEW_EVENT, "decideToLeaveApplication"},
      {"AdHoc_RemoteAccessState", LEAVE_SESSION_EVENT, "AdHoc_InquiryEndState"},
      {"AdHoc_RemoteAccessState", ENTER_WAIT_FOR_SUPPORTER_EVENT, "AdHoc_WaitingState"},
      {"AdHoc_RemoteAccessState", LOST_RIGHT_TO_LIFE, "final"},
      {"AdHoc_RemoteAccessState", QUIT_EVENT, "EndScreenState"},
      {"AdHoc_InquiryEndState", DONE_EVENT, "AdHoc_StartScreenState"},
      {"EndScreenState", CLOSE_VIEW_EVENT, "stop_ZUD_Service"},
      {"EndScreenState", UI_RESTORE, "AdHoc_StartScreenState"},
      {"stop_ZUD_Service", DONE_EVENT, "final"},
  };
  return rows;
}

inline const std::vector<ExpectedRow>& expectedRemoteHostRows()
{
  using namespace application;
  static const std::vector<ExpectedRow> rows = {
      {"findInitialUI_State", DECISION_NO, "ShowNotConfirmedInquiryAbstractsState"},
      {"findInitialUI_State", LOST_RIGHT_TO_LIFE, "final"},
      {"ShowNotConfirmedInquiryAbstractsState", DONE_EVENT, "RH_AwaitSessionState"},
      {"RH_AwaitSessionState", ENTER_INQUIRY_EVENT, "RH_SupportSessionState"},
      {"RH_AwaitSessionState", LOST_RIGHT_TO_LIFE, "final"},
      {"RH_AwaitSessionState", UI_RESTORE, "RH_StartScreenState"},
      {"RH_AwaitSessionState", CONNECT_TO_EVENT, "RH_StartScreenState"},
      {"RH_StartScreenState", CLOSE_VIEW_EVENT, "RH_AwaitSessionState"},
      {"RH_StartScreenState", SWITCH_PRODUCT_GENERATION, "SwitchProductVersionState"},
      {"RH_StartScreenState", ENTER_INQUIRY_EVENT, "RH_SupportSessionState"},
      {"RH_StartScreenState", ENTER_WAIT_FOR_SUPPORTER_EVENT, "RH_WaitingState"},
      {"RH_StartScreenState", LOST_RIGHT_TO_LIFE, "final"},
      {"RH_WaitingState", CANCEL_EVENT, "RH_StartScreenState"},
      {"RH_WaitingState", ENTER_INQUIRY_EVENT, "RH_SupportSessionState"},
      {"RH_WaitingState", LOST_RIGHT_TO_LIFE, "final"},
      {"SwitchProductVersionState", CANCEL_EVENT, "RH_StartScreenState"},
      {"SwitchProductVersionState", CLOSE_VIEW_EVENT, "RH_AwaitSessionState"},
      {"SwitchProductVersionState", LOST_RIGHT_TO_LIFE, "final"},
      {"RH_SupportSessionState", LEAVE_SESSION_EVENT, "RH_InquiryEndState"},
      {"RH_SupportSessionState", LOST_RIGHT_TO_LIFE, "final"},
      {"RH_SupportSessionState", ENTER_WAIT_FOR_SUPPORTER_EVENT, "RH_WaitingState"},
      {"RH_SupportSessionState", CANCEL_EVENT, "RH_AwaitSessionState"},
      {"RH_InquiryEndState", RH_SESSION_DONE_EVENT, "RH_AwaitSessionState"},
      {"RH_InquiryEndState", ADHOC_SESSION_DONE_EVENT, "RH_AwaitSessionState"},
      {"RH_InquiryEndState", LOST_RIGHT_TO_LIFE, "final"},
  };
  return rows;
}

namespace edition_tables_detail {
template <int... Offsets>
int eventOf(QAbstractTransition* transition, std::integer_sequence<int, Offsets...>)
{
  using namespace application;
  int found = 0;
  ((found = found != 0 ? found
                       : (dynamic_cast<AppTransition<static_cast<AppEventName>(CLOSE_VIEW_EVENT + Offsets)>*>(
                              transition)
                              ? CLOSE_VIEW_EVENT + Offsets
                              : 0)),
   ...);
  return found;
}
}  // namespace edition_tables_detail

// The event name an application transition fires on; 0 for any other
// transition.
inline int eventOfTransition(QAbstractTransition* transition)
{
  using namespace application;
  return edition_tables_detail::eventOf(
      transition, std::make_integer_sequence<int, APP_STARTS_TO_SHUT_DOWN - CLOSE_VIEW_EVENT + 1>());
}

}  // namespace client::testing
