#include "remote_process/PsFinishMode.h"

#include <istream>
#include <ostream>

namespace service {

const hx::EnumNameTable PsFinishMode2String HX_NAME_TABLE_INIT =
    hx::makeEnumNameTable({HX_ENUM_NAME(ByRequest), HX_ENUM_NAME(IfParentFinishes), HX_ENUM_NAME(IfCmdFinishes),
                           HX_ENUM_NAME(IfParentAndCmdFinishes)});

namespace {
hx::EnumReverseTable gReverse;
}

std::ostream& operator<<(std::ostream& os, PsFinishMode value)
{
  return hx::printEnumValue(os, PsFinishMode2String, "PsFinishMode", value);
}

std::istream& operator>>(std::istream& is, PsFinishMode& value)
{
  return hx::parseEnumValueOf(is, PsFinishMode2String, gReverse, value);
}

}  // namespace service
