#include "domainmodel/computer/PsUrls.h"

#include "presentation/Message.h"
#include "presentation/MessageScopes.h"

namespace application::dm {

bool PsUrls::equals(const PsUrls& other) const
{
  if (size() != other.size()) return false;
  for (size_type i = 0; i < size(); ++i)
    if (!(*this)[i].equals(other[i])) return false;
  return true;
}

void PsUrls::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope scope(message, cTypeName);
  message.WriteString(cVersion);
  sl::WriteArrayScope array(message, true, PsUrl::cTypeName);
  for (const PsUrl& url : *this) url.serialize(message);
}

sl::ISerializable* PsUrls::deserialize(sl::Message& message)
{
  sl::ReadComplexTypeScope scope(message);
  std::string version;
  message.ReadString(version);
  sl::ReadArrayScope array(message);
  std::vector<PsUrl> read(array.count());
  for (PsUrl& url : read) url.deserialize(message);
  assign(read.begin(), read.end());
  return this;
}

}  // namespace application::dm
