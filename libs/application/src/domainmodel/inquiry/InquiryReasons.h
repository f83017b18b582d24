#pragma once
// Why a participant joined an inquiry last and why it left: the two
// enumerations of a participant description (ClientInInquiryDescription).
// Their names are their stored form. Printing writes the name, or
// "unknown JoinInquiryReason id (<n>)" / "unknown LeaveInquiryReason id
// (<n>)"; parsing reads one word and accepts exactly a name
// (case-sensitive), otherwise it sets failbit and leaves the value. The
// tables are filled before main runs; any thread.
#include "EnumNameTable.h"

#include <cstdint>
#include <iosfwd>

namespace application::dm {

enum JoinInquiryReason : std::int32_t {
  UnknownJoinReason = 0,
  JoinByClientVeryFirstTime = 1,
  JoinByClientAgain = 2,
};

enum LeaveInquiryReason : std::int32_t {
  UnknownLeaveReason = 0,
  LeavedByUser = 1,
  LeavedDueToLostConnection = 2,
  KickedBySupporter = 3,
  HostOvertakenByOther = 4,
  SomebodyLoggedInLocally = 5,
  NumberReasons = 6,
};

extern const hx::EnumNameTable JoinInquiryReason2String;
extern const hx::EnumNameTable LeaveInquiryReason2String;

std::ostream& operator<<(std::ostream& os, JoinInquiryReason value);
std::ostream& operator<<(std::ostream& os, LeaveInquiryReason value);
std::istream& operator>>(std::istream& is, JoinInquiryReason& value);
std::istream& operator>>(std::istream& is, LeaveInquiryReason& value);

}  // namespace application::dm
