#include "remote_process/SingleOutput.h"

#include "TextConversion.h"
#include "presentation/Message.h"
#include "presentation/MessageScopes.h"
#include "remote_process/WireName.h"

#include <utility>

namespace service {

SingleOutput::SingleOutput(std::uint32_t id, ChannelType channel, std::string text)
    : mId(id), mChannel(channel), mText(std::move(text))
{
}

void SingleOutput::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope scope(message, "Output");
  message.WriteString("1.0");
  message.WriteUnsignedInt(mId);
  message.WriteString(hx::toString(mChannel));
  message.WriteString(mText);
}

sl::ISerializable* SingleOutput::deserialize(sl::Message& message)
{
  sl::ReadComplexTypeScope scope(message);
  std::string version;
  message.ReadString(version);
  message.ReadUnsignedInt(mId);
  std::string channel;
  message.ReadString(channel);
  mChannel = detail::parseWireName<ChannelType>(channel);
  message.ReadString(mText);
  return this;
}

bool SingleOutput::equals(const SingleOutput& other) const
{
  return mId == other.mId && mChannel == other.mChannel && mText == other.mText;
}

}  // namespace service
