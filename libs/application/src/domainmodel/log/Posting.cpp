#include "domainmodel/log/Posting.h"

#include "Reflection.h"
#include "TextConversion.h"
#include "domainmodel/log/LogID.h"
#include "domainmodel/log/TextTokens.h"
#include "presentation/Message.h"

#include <QString>

namespace application::dm {

Posting::~Posting() = default;

std::string Posting::postingText() const
{
  switch (type) {
  case CHAT:
  case COMMENT:
    return mergeTextWithTokens(text, tokens);
  case LOG:
    if (tokens.empty()) return std::string();
    return mergeTextWithTokens(getLogTextByID(static_cast<LogID>(hx::fromString<int>(tokens.back()))), tokens);
  default:
    return std::string();
  }
}

void Posting::serialize(sl::Message& message) const
{
  message.WriteString(cVersion);
  if (const std::string* name = postTypeName(type))
    message.WriteString(*name);
  else
    message.WriteString(hx::toString(type));
  message.WriteString(senderName);
  message.WriteString(text);
  time.serialize(message);
  sl::detail::writeWith(sl::RpcProperty<std::vector<std::string>>::getStaticTypeInfo(), message, &tokens);
  message.WriteString(senderIdentity);
}

sl::ISerializable* Posting::deserialize(sl::Message& message)
{
  std::string version;
  message.ReadString(version);
  std::string typeName;
  message.ReadString(typeName);
  if (!postTypeOfName(typeName, type)) type = hx::fromString<PostType>(typeName);
  message.ReadString(senderName);
  message.ReadString(text);
  std::string timeText;
  message.ReadString(timeText);
  time = DateTime::fromISO8601(timeText);
  std::vector<std::string> read;
  sl::detail::readWith(sl::RpcProperty<std::vector<std::string>>::getStaticTypeInfo(), &read, message);
  tokens.swap(read);
  // The identity is its text.
  message.ReadString(senderIdentity);
  return this;
}

bool operator==(const Posting& a, const Posting& b)
{
  return a.time == b.time && a.postingText() == b.postingText() && a.senderName == b.senderName;
}

}  // namespace application::dm
