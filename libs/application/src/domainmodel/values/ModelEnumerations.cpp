#include "domainmodel/values/ModelEnumerations.h"

#include <istream>
#include <ostream>

namespace application::dm {

const hx::EnumNameTable CurrentOnlineState2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(OFFLINE),
    HX_ENUM_NAME(CONNECTING),
    HX_ENUM_NAME(ONLINE),
    HX_ENUM_NAME(NEED_USER_INPUT),
    HX_ENUM_NAME(COUNT),
});

const hx::EnumNameTable ReasonOfInquiryCreation2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(Unknown_Reason),
    HX_ENUM_NAME(ClientCreatedSupportCase),
    HX_ENUM_NAME(SupporterCreatedSupportCase),
    HX_ENUM_NAME(SupporterCreatedSupportCaseFromSession),
    HX_ENUM_NAME(EmptySessionForRemoteAccess_Or_Presentation),
    HX_ENUM_NAME(SessionForRemoteHostAccess),
});

const hx::EnumNameTable UAC_Level_State2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(Levelable_by_Myself),
    HX_ENUM_NAME(Levelable_w_OtherAccount),
    HX_ENUM_NAME(AdminRights_Active),
    HX_ENUM_NAME(SystemRights_Active),
    HX_ENUM_NAME(Missing_Privileges),
});

namespace {
hx::EnumReverseTable gOnlineStateNames;
hx::EnumReverseTable gReasonNames;
hx::EnumReverseTable gUacLevelNames;
}  // namespace

std::ostream& operator<<(std::ostream& os, CurrentOnlineState value)
{
  return hx::printEnumValue(os, CurrentOnlineState2String, "CurrentOnlineState", value);
}

std::ostream& operator<<(std::ostream& os, ReasonOfInquiryCreation value)
{
  return hx::printEnumValue(os, ReasonOfInquiryCreation2String, "ReasonOfInquiryCreation", value);
}

std::ostream& operator<<(std::ostream& os, UAC_Level_State value)
{
  return hx::printEnumValue(os, UAC_Level_State2String, "UAC_Level_State", value);
}

std::istream& operator>>(std::istream& is, CurrentOnlineState& value)
{
  return hx::parseEnumValueOf(is, CurrentOnlineState2String, gOnlineStateNames, value);
}

std::istream& operator>>(std::istream& is, ReasonOfInquiryCreation& value)
{
  return hx::parseEnumValueOf(is, ReasonOfInquiryCreation2String, gReasonNames, value);
}

std::istream& operator>>(std::istream& is, UAC_Level_State& value)
{
  return hx::parseEnumValueOf(is, UAC_Level_State2String, gUacLevelNames, value);
}

}  // namespace application::dm
