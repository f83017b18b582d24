#pragma once
// service::SingleOutput: one numbered piece of a remote process's output:
// its id within the process's Output, the channel it came from and the
// UTF-8 text that one read of that channel delivered.
//
// Written as the complex value "Output": the version "1.0", the id (as the
// signed 32-bit number of the same bits in JSON), the channel's name and
// the text. Reading accepts any version text; a channel name that is not a
// ChannelType name, or an element of the wrong kind, throws the message's
// error and leaves the fields read so far.
//
// A value; no lock.
#include "presentation/ISerializable.h"
#include "remote_process/RemoteProcessEnums.h"

#include <cstdint>
#include <string>

namespace service {

class SingleOutput : public sl::ISerializable {
public:
  SingleOutput() = default;
  SingleOutput(std::uint32_t id, ChannelType channel, std::string text);

  void serialize(sl::Message& message) const override;
  sl::ISerializable* deserialize(sl::Message& message) override;

  // All three fields equal.
  bool equals(const SingleOutput& other) const;

  std::uint32_t mId = 0;
  ChannelType mChannel = Input;
  std::string mText;
};

}  // namespace service
