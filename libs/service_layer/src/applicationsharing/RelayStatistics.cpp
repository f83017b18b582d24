#include "applicationsharing/RelayStatistics.h"

#include "applicationsharing/SharedClientControl.h"
#include "log/FullLog.h"
#include "log/LogLevels.h"
#include "log/LogManipulators.h"

#include <cstdint>
#include <mutex>
#include <sstream>
#include <vector>

namespace service {

namespace {

std::string complexType(const std::string& type, const std::vector<std::string>& attributes)
{
  std::string text = "<xs:complexType name=\"" + type + "\">";
  for (const std::string& name : attributes)
    text += "<xs:attribute name=\"" + name + "\" type=\"xs:int\" use=\"required\"/>";
  return text + "</xs:complexType>";
}

void write(int line, const std::string& text)
{
  if (!hx::FullLog::isLevelEnabled(hx::LogProfile)) return;
  hx::FullLog(hx::LogProfile, RelayStatistics::cSourcePath, line).stream() << text;
}

std::string startTime()
{
  std::ostringstream text;
  hx::sessionStartTime(text);
  return text.str();
}

}  // namespace

std::string RelayStatistics::effortSchema()
{
  return complexType("WindowManagerServer_Effort",
                     {"TimeCompressing", "TimeDecompressing", "TimeSerialization", "TimeDeserialization",
                      "TimeUpdateServerRegion", "TimeSetAnyColorRect", "TimeSwitchSyncToAsync",
                      "TimeBroadcastDeltaSync", "TimeBroadcastDeltaAsync", "TimeExtern"});
}

std::string RelayStatistics::compressorsSchema()
{
  std::vector<std::string> attributes = {"DecompressorReset0", "DecompressorInBytes0", "DecompressorOutBytes0"};
  for (int k = 0; k < 8; ++k)
    for (const char* name : {"CompressorReset", "CompressorInBytes", "CompressorOutBytes"})
      attributes.push_back(name + std::to_string(k));
  return complexType("WindowManagerServer_Compressors", attributes);
}

std::string RelayStatistics::clientsSchema()
{
  std::vector<std::string> attributes = {"NumberClients"};
  for (int g = 0; g < SharedClientControl::cSpeedGroups; ++g) attributes.push_back("NumberClientsSpeed" + std::to_string(g));
  for (const char* name : {"SpeedGroupChanges", "DataIn", "DataDirectOut", "DataTrancodedOut"})
    attributes.push_back(name);
  return complexType("WindowManagerServer_Clients", attributes);
}

std::string RelayStatistics::elementLine(const std::string& name, const std::string& type)
{
  return "<xs:element name=\"" + name + "\" type=\"" + type + "\"/>";
}

RelayStatistics::Names RelayStatistics::announce()
{
  static std::once_flag schema;
  std::call_once(schema, [] {
    write(cEffortSchemaLine, effortSchema());
    write(cCompressorsSchemaLine, compressorsSchema());
    write(cClientsSchemaLine, clientsSchema());
  });
  const std::string start = startTime();
  Names names;
  names.clients = "WindowManagerServer_Clients_" + start;
  names.compressors = "WindowManagerServer_Compressors_" + start;
  names.effort = "WindowManagerServer_Effort_" + start;
  // Every relay manager announces itself; with profiling off the lines
  // would be built only to be dropped.
  if (hx::FullLog::isLevelEnabled(hx::LogProfile)) {
    write(cClientsElementLine, elementLine(names.clients, "WindowManagerServer_Clients"));
    write(cCompressorsElementLine, elementLine(names.compressors, "WindowManagerServer_Compressors"));
    write(cEffortElementLine, elementLine(names.effort, "WindowManagerServer_Effort"));
  }
  return names;
}

std::string RelayStatistics::effortRecord(const Names& names, const SharedClientControl& control)
{
  std::ostringstream text;
  text << '"' << names.effort << '"';
  for (const hx::time::StopWatchCounter& timing : control.mTimings)
    text << ' ' << static_cast<std::uint32_t>(timing.total / 1000);
  return text.str();
}

std::string RelayStatistics::clientsRecord(const Names& names, const SharedClientControl& control)
{
  std::ostringstream text;
  text << '"' << names.clients << '"' << ' ' << control.mAllClients.sumSetPositions();
  for (const SharedClientControl::SpeedGroup& group : control.mSpeedGroups) text << ' ' << group.members.sumSetPositions();
  text << ' ' << control.mSpeedGroupSwitches << ' ' << control.mBytesReceived << ' ' << control.mBytesSentUnchanged
       << ' ' << control.mBytesSentTranscoded;
  return text.str();
}

void RelayStatistics::writeRecords(const Names& names, const SharedClientControl& control)
{
  write(cEffortRecordLine, effortRecord(names, control));
  write(cClientsRecordLine, clientsRecord(names, control));
}

}  // namespace service
