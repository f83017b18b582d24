#include "applet/EditionTransitions.h"

#include <QEvent>

#pragma push_macro("emit")
#undef emit
#include "log/FullLog.h"
#include "presentation/applet/AppTransition.h"
#pragma pop_macro("emit")

#include <QtStateMachine/QState>

using namespace application;

const std::vector<EditionTransitions::Row>& EditionTransitions::customerModule()
{
  static const std::vector<Row> rows = {
      {"findInitialUI_State", DECISION_NO, "CheckServerChangeState"},
      {"findInitialUI_State", LOST_RIGHT_TO_LIFE, cFinal},
      {"CheckServerChangeState", DONE_EVENT, "ShowNotConfirmedInquiryAbstractsState"},
      {"CheckServerChangeState", QUIT_EVENT, "stop_ZUD_Service"},
      {"ShowNotConfirmedInquiryAbstractsState", DONE_EVENT, "AdHoc_StartScreenState"},
      {"AdHoc_StartScreenState", CLOSE_VIEW_EVENT, "CheckForAndInstallUpdatesState"},
      {"AdHoc_StartScreenState", QUIT_IF_START_SCREEN_EVENT, "decideToLeaveApplication"},
      {"AdHoc_StartScreenState", ENTER_INQUIRY_EVENT, "AdHoc_RemoteAccessState"},
      {"AdHoc_StartScreenState", ENTER_WAIT_FOR_SUPPORTER_EVENT, "AdHoc_WaitingState"},
      {"AdHoc_StartScreenState", SWITCH_PRODUCT_GENERATION, "SwitchProductVersionState"},
      {"AdHoc_StartScreenState", QUIT_EVENT, "EndScreenState"},
      {"AdHoc_StartScreenState", LOST_RIGHT_TO_LIFE, cFinal},
      {"CheckForAndInstallUpdatesState", DONE_EVENT, "decideToLeaveApplication"},
      {"decideToLeaveApplication", DECISION_YES, "EndScreenState"},
      {"decideToLeaveApplication", DECISION_NO, "AdHoc_StartScreenState"},
      {"AdHoc_WaitingState", CANCEL_EVENT, "AdHoc_StartScreenState"},
      {"AdHoc_WaitingState", ENTER_INQUIRY_EVENT, "AdHoc_RemoteAccessState"},
      {"AdHoc_WaitingState", CLOSE_VIEW_EVENT, "decideToLeaveApplication"},
      {"AdHoc_WaitingState", QUIT_EVENT, "EndScreenState"},
      {"AdHoc_WaitingState", LOST_RIGHT_TO_LIFE, cFinal},
      {"SwitchProductVersionState", LOST_RIGHT_TO_LIFE, cFinal},
      {"SwitchProductVersionState", CANCEL_EVENT, "AdHoc_StartScreenState"},
      {"SwitchProductVersionState", QUIT_EVENT, "EndScreenState"},
      {"SwitchProductVersionState", CLOSE_VIEW_EVENT, "decideToLeaveApplication"},
      {"AdHoc_RemoteAccessState", LEAVE_SESSION_EVENT, "AdHoc_InquiryEndState"},
      {"AdHoc_RemoteAccessState", ENTER_WAIT_FOR_SUPPORTER_EVENT, "AdHoc_WaitingState"},
      {"AdHoc_RemoteAccessState", LOST_RIGHT_TO_LIFE, cFinal},
      {"AdHoc_RemoteAccessState", QUIT_EVENT, "EndScreenState"},
      {"AdHoc_InquiryEndState", DONE_EVENT, "AdHoc_StartScreenState"},
      {"EndScreenState", CLOSE_VIEW_EVENT, "stop_ZUD_Service"},
      {"EndScreenState", UI_RESTORE, "AdHoc_StartScreenState"},
      {"stop_ZUD_Service", DONE_EVENT, cFinal},
  };
  return rows;
}

const std::vector<EditionTransitions::Row>& EditionTransitions::remoteHost()
{
  static const std::vector<Row> rows = {
      {"findInitialUI_State", DECISION_NO, "ShowNotConfirmedInquiryAbstractsState"},
      {"findInitialUI_State", LOST_RIGHT_TO_LIFE, cFinal},
      {"ShowNotConfirmedInquiryAbstractsState", DONE_EVENT, "RH_AwaitSessionState"},
      {"RH_AwaitSessionState", ENTER_INQUIRY_EVENT, "RH_SupportSessionState"},
      {"RH_AwaitSessionState", LOST_RIGHT_TO_LIFE, cFinal},
      {"RH_AwaitSessionState", UI_RESTORE, "RH_StartScreenState"},
      {"RH_AwaitSessionState", CONNECT_TO_EVENT, "RH_StartScreenState"},
      {"RH_StartScreenState", CLOSE_VIEW_EVENT, "RH_AwaitSessionState"},
      {"RH_StartScreenState", SWITCH_PRODUCT_GENERATION, "SwitchProductVersionState"},
      {"RH_StartScreenState", ENTER_INQUIRY_EVENT, "RH_SupportSessionState"},
      {"RH_StartScreenState", ENTER_WAIT_FOR_SUPPORTER_EVENT, "RH_WaitingState"},
      {"RH_StartScreenState", LOST_RIGHT_TO_LIFE, cFinal},
      {"RH_WaitingState", CANCEL_EVENT, "RH_StartScreenState"},
      {"RH_WaitingState", ENTER_INQUIRY_EVENT, "RH_SupportSessionState"},
      {"RH_WaitingState", LOST_RIGHT_TO_LIFE, cFinal},
      {"SwitchProductVersionState", CANCEL_EVENT, "RH_StartScreenState"},
      {"SwitchProductVersionState", CLOSE_VIEW_EVENT, "RH_AwaitSessionState"},
      {"SwitchProductVersionState", LOST_RIGHT_TO_LIFE, cFinal},
      {"RH_SupportSessionState", LEAVE_SESSION_EVENT, "RH_InquiryEndState"},
      {"RH_SupportSessionState", LOST_RIGHT_TO_LIFE, cFinal},
      {"RH_SupportSessionState", ENTER_WAIT_FOR_SUPPORTER_EVENT, "RH_WaitingState"},
      {"RH_SupportSessionState", CANCEL_EVENT, "RH_AwaitSessionState"},
      {"RH_InquiryEndState", RH_SESSION_DONE_EVENT, "RH_AwaitSessionState"},
      {"RH_InquiryEndState", ADHOC_SESSION_DONE_EVENT, "RH_AwaitSessionState"},
      {"RH_InquiryEndState", LOST_RIGHT_TO_LIFE, cFinal},
  };
  return rows;
}

QAbstractTransition* EditionTransitions::transitionOn(AppEventName name)
{
  switch (name) {
#define NORVALE_EDITION_TRANSITION(N) \
  case N: return new AppTransition<N>();
    NORVALE_EDITION_TRANSITION(DECISION_NO)
    NORVALE_EDITION_TRANSITION(DECISION_YES)
    NORVALE_EDITION_TRANSITION(LOST_RIGHT_TO_LIFE)
    NORVALE_EDITION_TRANSITION(DONE_EVENT)
    NORVALE_EDITION_TRANSITION(QUIT_EVENT)
    NORVALE_EDITION_TRANSITION(CLOSE_VIEW_EVENT)
    NORVALE_EDITION_TRANSITION(QUIT_IF_START_SCREEN_EVENT)
    NORVALE_EDITION_TRANSITION(ENTER_INQUIRY_EVENT)
    NORVALE_EDITION_TRANSITION(ENTER_WAIT_FOR_SUPPORTER_EVENT)
    NORVALE_EDITION_TRANSITION(SWITCH_PRODUCT_GENERATION)
    NORVALE_EDITION_TRANSITION(CANCEL_EVENT)
    NORVALE_EDITION_TRANSITION(LEAVE_SESSION_EVENT)
    NORVALE_EDITION_TRANSITION(UI_RESTORE)
    NORVALE_EDITION_TRANSITION(CONNECT_TO_EVENT)
    NORVALE_EDITION_TRANSITION(RH_SESSION_DONE_EVENT)
    NORVALE_EDITION_TRANSITION(ADHOC_SESSION_DONE_EVENT)
#undef NORVALE_EDITION_TRANSITION
    default:
      HX_LOG(hx::LogError) << "no transition class for the event " << name;
      return nullptr;
  }
}

void EditionTransitions::addTo(const std::vector<Row>& rows, const StateOf& stateOf)
{
  for (const Row& row : rows) {
    auto* from = dynamic_cast<QState*>(stateOf(row.from));
    QAbstractState* to = stateOf(row.to);
    if (!from || !to) {
      HX_LOG(hx::LogError) << "the transition from " << row.from << " on " << row.event << " to " << row.to
                           << " has no state at one of its ends";
      continue;
    }
    QAbstractTransition* transition = transitionOn(row.event);
    if (!transition) continue;
    transition->setTargetState(to);
    from->addTransition(transition);
  }
}
