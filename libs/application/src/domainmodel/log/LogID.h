#pragma once
// application::dm::LogID: the events a support session records, by number.
// The numbers are what travels and is stored; 14 and 15 are reserved and
// never raised. Each number up to 53 but those two has a name; each up to 54
// but those two has a German text whose markers ("%0" to "%3") the event's
// parameters fill (mergeTextWithTokens). 54 has a text and no name.
//
// Printing writes the name, or "unknown LogID id (<number>)". Parsing reads
// one whitespace-delimited word, compared case-sensitively with the names;
// any other word (or none) sets failbit and leaves the variable unchanged.
// The tables are made once and never change; any thread.
#include "EnumNameTable.h"

#include <cstdint>
#include <iosfwd>

// Qt's headers define "emit", which the signal headers use as a name.
class QString;

namespace application::dm {

enum LogID : std::int32_t {
  LOG_FILE_TRANSFER_UPLOAD_START = 0,
  LOG_FILE_TRANSFER_DOWNLOAD_START = 1,
  LOG_FILE_TRANSFER_FINISHED = 2,
  LOG_FILE_TRANSFER_FINISHED_W_ERROR = 3,
  LOG_SESSION_START = 4,
  LOG_SESSION_CLOSE = 5,
  LOG_SESSION_PARTICIPANT_ADDED = 6,
  LOG_SESSION_PARTICIPANT_LEFT_NEW_CASE = 7,
  LOG_SESSION_PARTICIPANT_LEFT = 8,
  LOG_SESSION_PARTICIPANT_KICK = 9,
  LOG_SESSION_PARTICIPANT_ACCEPTED_AGB = 10,
  LOG_SESSION_REQUEST_SUPPORTER = 11,
  LOG_SESSION_REQUEST_SUPPORTER_DENIED_CANCELED = 12,
  LOG_SESSION_REQUEST_SUPPORTER_DENIED_TIMED_OUT = 13,
  LOG_SESSION_RH_ACCESS_REQUEST = 16,
  LOG_SESSION_PRESENT_REQUEST = 17,
  LOG_SESSION_PRESENT_START = 18,
  LOG_SESSION_PRESENT_DENIED = 19,
  LOG_SESSION_PRESENT_ACCEPTED = 20,
  LOG_SESSION_PRESENT_TIMEOUT = 21,
  LOG_SESSION_PRESENT_STOP = 22,
  LOG_SESSION_CONTROL_START = 23,
  LOG_SESSION_CONTROL_STOP = 24,
  LOG_SESSION_CONTROL_STOP_OF_OTHER = 25,
  LOG_SESSION_CONTROL_EMERGENCY_STOP = 26,
  LOG_SESSION_SYSTEM_INFO_START_BY_OWNER = 27,
  LOG_SESSION_SYSTEM_INFO_START_BY_PARTICIPANT = 28,
  LOG_SESSION_SYSTEM_INFO_FINISH = 29,
  LOG_SESSION_SYSTEM_INFO_FINISH_W_ERROR = 30,
  LOG_SESSION_ZUD_START = 31,
  LOG_SESSION_ZUD_SUCCESS = 32,
  LOG_SESSION_ZUD_FAILURE = 33,
  LOG_SESSION_INSTALL_RH_START = 34,
  LOG_SESSION_INSTALL_RH_SUCCESS = 35,
  LOG_SESSION_INSTALL_RH_CANCELED_BY_REQUESTER = 36,
  LOG_SESSION_INSTALL_RH_CANCELED_BY_REQUESTED = 37,
  LOG_SESSION_INSTALL_RH_COULD_NOT_DOWNLOAD = 38,
  LOG_SESSION_INSTALL_RH_COULD_NOT_RUN = 39,
  LOG_RECORDING_STARTED = 40,
  LOG_RECORDING_STOPPED = 41,
  LOG_RECORDING_PAUSED = 42,
  LOG_RECORDING_CONTINUE = 43,
  LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT = 44,
  LOG_SESSION_PRESENTER_DISCONNECTED_LOGGED_OFF = 45,
  LOG_SESSION_PRESENTER_DISCONNECTED_CONNECTION = 46,
  LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT_LOGIN_SCREEN = 47,
  LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT_SECURITY_SCREEN = 48,
  LOG_TOOL_DEPLOY_START = 49,
  LOG_TOOL_DEPLOY_REQUEST = 50,
  LOG_TOOL_DEPLOY_REQUEST_CONFIRMED = 51,
  LOG_TOOL_DEPLOY_SUCCESS = 52,
  LOG_TOOL_DEPLOY_FAILURE = 53,
};

// Number to name, without 14, 15 and 54.
extern const hx::EnumNameTable cLogId2StringMap;

// The text of the number; for a number without one "Unbekannte
// Log-Ereignis-ID: ", the number as an unsigned 32-bit decimal, ". " and
// "Bitte updaten Sie das norvale Modul." (no markers).
QString getLogTextByID(LogID id);

std::ostream& operator<<(std::ostream& os, LogID value);
std::istream& operator>>(std::istream& is, LogID& value);

}  // namespace application::dm
