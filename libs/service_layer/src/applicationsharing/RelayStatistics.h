#pragma once
// service::RelayStatistics: the traffic and effort statistics that the relay
// layer of every window manager writes to the log at LogProfile. Once per
// process, at the first relay manager, three XML schema lines declare the
// record types "WindowManagerServer_Effort", "WindowManagerServer_Compressors"
// and "WindowManagerServer_Clients"; each manager then declares its three
// elements, named after the type and the process start time; its flush
// writes an effort and a subscriber record every 10 s. No compressor record
// is ever written. Nothing in the program reads the lines back.
//
// The lines carry the manager relay's source path and fixed line numbers,
// as the readers of these logs know them.
//
// Threads: any thread; the schema is written by the first caller only.
#include <string>

namespace service {

class SharedClientControl;

class RelayStatistics {
public:
  static constexpr const char* cSourcePath = "libs/service_layer/src/applicationsharing/WindowManagerProxy";
  static constexpr int cEffortSchemaLine = 262;
  static constexpr int cCompressorsSchemaLine = 276;
  static constexpr int cClientsSchemaLine = 246;
  static constexpr int cClientsElementLine = 312;
  static constexpr int cCompressorsElementLine = 316;
  static constexpr int cEffortElementLine = 320;
  static constexpr int cEffortRecordLine = 573;
  static constexpr int cClientsRecordLine = 601;

  // The element names of one manager.
  struct Names {
    std::string clients;
    std::string compressors;
    std::string effort;
  };

  // The schema lines when this is the first call in the process, then the
  // element lines of a new manager, whose names it returns.
  static Names announce();
  // The effort record (the bookkeeping's eight stopwatch totals in ms), then
  // the subscriber record.
  static void writeRecords(const Names& names, const SharedClientControl& control);

  // The texts after the log prefix.
  static std::string effortSchema();
  static std::string compressorsSchema();
  static std::string clientsSchema();
  static std::string elementLine(const std::string& name, const std::string& type);
  static std::string effortRecord(const Names& names, const SharedClientControl& control);
  static std::string clientsRecord(const Names& names, const SharedClientControl& control);
};

}  // namespace service
