#pragma once
// application::dm::LogEvent: one event of a support session, its number and
// the texts that fill the event's text, in order. A plain value copied by
// value; any thread.
//
// It travels as the argument of the session's "logToSession": the id as a
// signed 32-bit number, then the parameters as one array of strings; no
// type name, no version. Reading a value that breaks off or holds another
// kind throws the message's error and leaves the event as it was.
#include "domainmodel/log/LogID.h"
#include "presentation/ISerializable.h"

#include <string>
#include <utility>
#include <vector>

namespace application::dm {

struct LogEvent : public sl::ISerializable {
  LogEvent() = default;
  LogEvent(LogID eventId, std::vector<std::string> texts) : id(eventId), params(std::move(texts)) {}

  void serialize(sl::Message& message) const override;
  sl::ISerializable* deserialize(sl::Message& message) override;

  LogID id = LOG_FILE_TRANSFER_UPLOAD_START;
  std::vector<std::string> params;
};

}  // namespace application::dm
