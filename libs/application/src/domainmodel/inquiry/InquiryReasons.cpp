#include "domainmodel/inquiry/InquiryReasons.h"

#include <istream>
#include <ostream>

namespace application::dm {

const hx::EnumNameTable JoinInquiryReason2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(UnknownJoinReason),
    HX_ENUM_NAME(JoinByClientVeryFirstTime),
    HX_ENUM_NAME(JoinByClientAgain),
});

const hx::EnumNameTable LeaveInquiryReason2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(UnknownLeaveReason),
    HX_ENUM_NAME(LeavedByUser),
    HX_ENUM_NAME(LeavedDueToLostConnection),
    HX_ENUM_NAME(KickedBySupporter),
    HX_ENUM_NAME(HostOvertakenByOther),
    HX_ENUM_NAME(SomebodyLoggedInLocally),
    HX_ENUM_NAME(NumberReasons),
});

namespace {
hx::EnumReverseTable gJoinNames;
hx::EnumReverseTable gLeaveNames;
}  // namespace

std::ostream& operator<<(std::ostream& os, JoinInquiryReason value)
{
  return hx::printEnumValue(os, JoinInquiryReason2String, "JoinInquiryReason", value);
}

std::ostream& operator<<(std::ostream& os, LeaveInquiryReason value)
{
  return hx::printEnumValue(os, LeaveInquiryReason2String, "LeaveInquiryReason", value);
}

std::istream& operator>>(std::istream& is, JoinInquiryReason& value)
{
  return hx::parseEnumValueOf(is, JoinInquiryReason2String, gJoinNames, value);
}

std::istream& operator>>(std::istream& is, LeaveInquiryReason& value)
{
  return hx::parseEnumValueOf(is, LeaveInquiryReason2String, gLeaveNames, value);
}

}  // namespace application::dm
