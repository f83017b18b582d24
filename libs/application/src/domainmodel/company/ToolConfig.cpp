#include "domainmodel/company/ToolConfig.h"

#include "ProductEnums.h"
#include "domainmodel/user/StoredVersion.h"
#include "presentation/Message.h"
#include "presentation/MessageScopes.h"

namespace application::dm {

namespace {
// Text 8 sits after the six leading texts and the flag.
constexpr std::size_t cSixTexts = 6;
constexpr std::size_t cText8 = 6;
}  // namespace

ToolConfig::~ToolConfig() = default;

ToolConfig::Ptr ToolConfig::create(const std::string& t1, const std::string& t2, const std::string& t3,
                                   const std::string& t4, const std::string& t5, const std::string& t6,
                                   const std::string& t8, bool flag)
{
  Ptr made(new ToolConfig());
  made->mTexts = {t1, t2, t3, t4, t5, t6, t8};
  made->mFlag = flag;
  return made;
}

ToolConfig::Ptr ToolConfig::createDefault()
{
  const std::string tools = norvale::CurrentToolDirectory;
  return create(tools, "", tools, "", tools, tools, "*", false);
}

bool ToolConfig::isEqual(const ToolConfig& other) const
{
  return mTexts == other.mTexts;
}

void ToolConfig::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope scope(message, cComplexTypeName);
  message.WriteString(getVersion());
  for (std::size_t i = 0; i < cSixTexts; ++i) message.WriteString(mTexts[i]);
  message.WriteBool(mFlag);
  message.WriteString(mTexts[cText8]);
}

sl::ISerializable* ToolConfig::deserialize(sl::Message& message)
{
  sl::ReadComplexTypeScope scope(message);
  std::string version;
  message.ReadString(version);
  const StoredVersion stored(version);
  for (std::size_t i = 0; i < cSixTexts; ++i) message.ReadString(mTexts[i]);
  if (stored.carries("1.1")) message.ReadBool(mFlag);
  if (stored.carries("1.2")) message.ReadString(mTexts[cText8]);
  return this;
}

}  // namespace application::dm
