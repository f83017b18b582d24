#pragma once
// application::AppEventName: the names of the application events that the
// client's states, views and trays post on their event bus. The values are
// the Qt event types of the events themselves (QEvent::User is 1000), so a
// transition only compares an event's type with its name.
//
// Values 1001 to 1054 are application events, also 1052 and 1053, which
// have no name; everything else that shows up on a bus is ignored by its
// receivers. NO_APP_EVENT (1055) marks "nothing posted yet" and is never
// posted. The names print and parse through the name table; a value without
// a name prints as "unknown AppEventName id (<number>)", and parsing accepts
// exactly the 52 names below, case-sensitively. Safe from any thread.
#include "EnumNameTable.h"

#include <cstdint>
#include <iosfwd>

namespace application {

enum AppEventName : std::int32_t {
  CLOSE_VIEW_EVENT = 1001,
  ENTER_INQUIRY_EVENT = 1002,
  ENTER_WAIT_FOR_SUPPORTER_EVENT = 1003,
  ENTER_SESSION_EVENT = 1004,
  LEAVE_SESSION_EVENT = 1005,
  CONNECT_TO_EVENT = 1006,
  LOST_RIGHT_TO_LIFE = 1007,
  SWITCH_PRODUCT_GENERATION = 1008,
  DECISION_NO = 1009,
  DECISION_YES = 1010,
  ERROR_EVENT = 1011,
  DONE_EVENT = 1012,
  RH_SESSION_DONE_EVENT = 1013,
  ADHOC_SESSION_DONE_EVENT = 1014,
  CANCEL_EVENT = 1015,
  QUIT_EVENT = 1016,
  QUIT_IF_START_SCREEN_EVENT = 1017,
  UI_RESTORE = 1018,
  UI_MINIMIZE = 1019,
  UI_HIDE_TO_TRAY = 1020,
  ENTER_WORKSPACE_EVENT = 1021,
  LEAVE_WORKSPACE_EVENT = 1022,
  RECONNECT_BY_RESTART_REQUEST_EVENT = 1023,
  RESTART_EVENT = 1024,
  SHOW_SESSION_WITHIN_TABBED_VIEWER = 1025,
  CHANGE_SESSION_VIEWER = 1026,
  // Spelled so in every stored and logged text.
  CHAT_GLOBAL_AMOUT_CHANGE = 1027,
  CONNECTION_ERROR = 1028,
  CONNECTION_SUCCESS = 1029,
  ENTER_SHOW_START_REMOTE_SUPPORT = 1030,
  ENTER_SHOW_START_REQUEST_SUPPORT = 1031,
  CHANGE_WINDOW_SIZE_TO_BIGGEST = 1032,
  CHANGE_MAIN_WINDOW_HEIGHT = 1033,
  CURRENT_COMPANY_ACCOUNT = 1034,
  ENTER_SHOW_INPUT_SUPPORT_REQUEST = 1035,
  ENTER_SHOW_WAITING_SCREEN = 1036,
  ENTER_SHOW_IN_REMOTE_ACCESS = 1037,
  ENTER_SHOW_CHAT = 1038,
  ENTER_SHOW_SUPPORTER_DISCONNECT = 1039,
  ENTER_SHOW_SUPPORTCENTER_VIEW = 1040,
  LEAVE_DETAIL_VIEW = 1041,
  ENTER_SHOW_NEW_SUPPORT_DETAILS = 1042,
  ENTER_SHOW_SUPPORT_DETAILS_VIEW = 1043,
  ENTER_SHOW_EDIT_INQUIRY = 1044,
  ENTER_SHOW_INQUIRY_COUNTDOWN_VIEW = 1045,
  NOTIFY_FOR_OPEN_COMMENTS = 1046,
  NOTIFY_FOR_NEW_COMMENTS = 1047,
  SHOW_FULLSCREEN_MODE = 1048,
  LEAVE_FULLSCREEN_MODE = 1049,
  CREATE_NEW_REMOTE_ACCESS = 1050,
  CREATE_NEW_PRESENTATION = 1051,
  APP_STARTS_TO_SHUT_DOWN = 1054,
  // No event yet; has no name and is never posted.
  NO_APP_EVENT = 1055,
};

// True for the Qt event types that count as application events (1001 to
// 1054, named or not).
constexpr bool isAppEventType(int type)
{
  return type >= CLOSE_VIEW_EVENT && type <= APP_STARTS_TO_SHUT_DOWN;
}

extern const hx::EnumNameTable AppEventName2String;

std::ostream& operator<<(std::ostream& os, AppEventName name);
// One blank-delimited word; a word that is no name sets failbit and leaves
// `name` unchanged.
std::istream& operator>>(std::istream& is, AppEventName& name);

}  // namespace application
