#include "domainmodel/values/SerializableIdentity.h"

#include "presentation/Message.h"

namespace application::dm {

SerializableIdentity::~SerializableIdentity() = default;

void SerializableIdentity::serialize(sl::Message& message) const { message.WriteString(*this); }

sl::ISerializable* SerializableIdentity::deserialize(sl::Message& message)
{
  std::string text;
  message.ReadString(text);
  assign(text);
  return this;
}

}  // namespace application::dm
