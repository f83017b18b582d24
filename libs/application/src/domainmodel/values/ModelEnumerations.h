#pragma once
// The enumerations of the domain model that carry their names into texts:
// the wished and current connection state (written into log lines by name),
// why an inquiry exists and how a user's process can raise its rights
// (stored by name in inquiry summaries and remembered user descriptions).
//
// Printing writes the name, or "unknown <enumeration> id (<number>)".
// Parsing reads one whitespace-delimited word, compared case-sensitively
// with the names; any other word (or none) sets failbit and leaves the
// variable unchanged. The tables are filled before main runs; any thread.
#include "EnumNameTable.h"

#include <cstdint>
#include <iosfwd>

namespace application::dm {

enum CurrentOnlineState : std::int32_t {
  OFFLINE = 0,
  CONNECTING = 1,
  ONLINE = 2,
  NEED_USER_INPUT = 3,
  COUNT = 4,
};

enum ReasonOfInquiryCreation : std::int32_t {
  Unknown_Reason = 0,
  ClientCreatedSupportCase = 1,
  SupporterCreatedSupportCase = 2,
  SupporterCreatedSupportCaseFromSession = 3,
  EmptySessionForRemoteAccess_Or_Presentation = 4,
  SessionForRemoteHostAccess = 5,
};

enum UAC_Level_State : std::int32_t {
  Levelable_by_Myself = 0,
  Levelable_w_OtherAccount = 1,
  AdminRights_Active = 2,
  SystemRights_Active = 3,
  Missing_Privileges = 4,
};

extern const hx::EnumNameTable CurrentOnlineState2String;
extern const hx::EnumNameTable ReasonOfInquiryCreation2String;
extern const hx::EnumNameTable UAC_Level_State2String;

std::ostream& operator<<(std::ostream& os, CurrentOnlineState value);
std::ostream& operator<<(std::ostream& os, ReasonOfInquiryCreation value);
std::ostream& operator<<(std::ostream& os, UAC_Level_State value);
std::istream& operator>>(std::istream& is, CurrentOnlineState& value);
std::istream& operator>>(std::istream& is, ReasonOfInquiryCreation& value);
std::istream& operator>>(std::istream& is, UAC_Level_State& value);

}  // namespace application::dm
