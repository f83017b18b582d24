#include "domainmodel/Identity.h"

#include "presentation/Message.h"
#include "presentation/MessageScopes.h"

namespace application::dm {

Identity::Identity(const std::string& type, const std::string& text)
    : std::string(text.find('~') == npos || text.front() == '~' ? createIdentifier(type, text) : text)
{
}

std::string Identity::type() const
{
  const size_type cut = find('~');
  return cut == npos ? std::string() : substr(0, cut);
}

std::string Identity::name() const
{
  const size_type cut = find('~');
  return cut == npos ? std::string(*this) : substr(cut + 1);
}

bool Identity::hasValidFormat() const
{
  const size_type first = find('~');
  return first == npos || find('~', first + 1) == npos;
}

bool Identity::hasTypeAndName() const { return !type().empty() && !name().empty(); }

std::string Identity::createIdentifier(const std::string& type, const std::string& name)
{
  return name.empty() ? std::string() : type + "~" + name;
}

void Identity::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope scope(message, "Identity");
  message.WriteString(*this);
}

void Identity::deserialize(sl::Message& message)
{
  sl::ReadComplexTypeScope scope(message);
  std::string text;
  message.ReadString(text);
  assign(text);
}

}  // namespace application::dm
