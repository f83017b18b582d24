#include "remote_process/RemoteProcessEnums.h"

#include <istream>
#include <ostream>

// The Qt enumerators are listed with their class so that the names on the
// wire are exactly the short names the name tables keep.
const hx::EnumNameTable ChannelType2String HX_NAME_TABLE_INIT =
    hx::makeEnumNameTable({HX_ENUM_NAME(Input), HX_ENUM_NAME(StdOut), HX_ENUM_NAME(ErrOut), HX_ENUM_NAME(DbgOut)});
const hx::EnumNameTable ProcessState2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable(
    {HX_ENUM_NAME(QProcess::NotRunning), HX_ENUM_NAME(QProcess::Starting), HX_ENUM_NAME(QProcess::Running)});
const hx::EnumNameTable ExitStatus2String HX_NAME_TABLE_INIT =
    hx::makeEnumNameTable({HX_ENUM_NAME(QProcess::NormalExit), HX_ENUM_NAME(QProcess::CrashExit)});

namespace {
hx::EnumReverseTable gChannelReverse;
hx::EnumReverseTable gStateReverse;
hx::EnumReverseTable gStatusReverse;
}  // namespace

std::ostream& operator<<(std::ostream& os, ChannelType value)
{
  return hx::printEnumValue(os, ChannelType2String, "ChannelType", value);
}

std::istream& operator>>(std::istream& is, ChannelType& value)
{
  return hx::parseEnumValueOf(is, ChannelType2String, gChannelReverse, value);
}

std::ostream& operator<<(std::ostream& os, QProcess::ProcessState value)
{
  return hx::printEnumValue(os, ProcessState2String, "ProcessState", value);
}

std::istream& operator>>(std::istream& is, QProcess::ProcessState& value)
{
  return hx::parseEnumValueOf(is, ProcessState2String, gStateReverse, value);
}

std::ostream& operator<<(std::ostream& os, QProcess::ExitStatus value)
{
  return hx::printEnumValue(os, ExitStatus2String, "ExitStatus", value);
}

std::istream& operator>>(std::istream& is, QProcess::ExitStatus& value)
{
  return hx::parseEnumValueOf(is, ExitStatus2String, gStatusReverse, value);
}
