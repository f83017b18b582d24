#include "domainmodel/computer/ExecutableOptionsEx.h"

#include "presentation/Message.h"
#include "presentation/MessageScopes.h"
#include "startup/VersionInfo.h"

namespace application::dm {

void ExecutableOptionsEx::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope scope(message, cTypeName);
  message.WriteString(cVersion);
  writeFields(message);
}

sl::ISerializable* ExecutableOptionsEx::deserialize(sl::Message& message)
{
  sl::ReadComplexTypeScope scope(message);
  std::string versionText;
  message.ReadString(versionText);
  // Parsed for its form only: every version so far holds the same values.
  const tirem::VersionInfo version(versionText.c_str());
  (void)version;
  readFields(message);
  return this;
}

}  // namespace application::dm
