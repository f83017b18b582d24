#include "network/SupporterDescriptionValue.h"

#include "EnumNameTable.h"
#include "Reflection.h"
#include "TextConversion.h"
#include "presentation/MessageScopes.h"

#include <deque>
#include <istream>
#include <ostream>

namespace service {

namespace {

const hx::EnumNameTable SupporterRole2String HX_NAME_TABLE_INIT =
    hx::makeEnumNameTable({HX_ENUM_NAME(localAdmin), HX_ENUM_NAME(supporter), HX_ENUM_NAME(supporterAdmin)});
hx::EnumReverseTable gRoleNames;

using Names = std::deque<std::string>;

}  // namespace

std::ostream& operator<<(std::ostream& os, SupporterRole role)
{
  return hx::printEnumValue(os, SupporterRole2String, "SupporterRole", static_cast<int>(role));
}

std::istream& operator>>(std::istream& is, SupporterRole& role)
{
  return hx::parseEnumValueOf(is, SupporterRole2String, gRoleNames, role);
}

SupporterDescriptionValue::SupporterDescriptionValue() = default;

SupporterDescriptionValue::SupporterDescriptionValue(const std::string& displayName, const std::string& accountName,
                                                     const std::string& phone, const SupporterRole& roles)
    : mAccountName(accountName), mDisplayName(displayName), mPhone(phone), mRoles(roles)
{
}

SupporterDescriptionValue::~SupporterDescriptionValue() = default;

void SupporterDescriptionValue::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope scope(message, "SupporterDescriptionValue");
  message.WriteString(getVersion());
  message.WriteString(mAccountName);
  message.WriteString(mDisplayName);
  message.WriteString(mPhone);
  Names names;
  for (std::uint32_t bit = 1; bit != 0; bit <<= 1) {
    if (mRoles & bit) names.push_back(hx::toString(static_cast<SupporterRole>(bit)));
  }
  sl::detail::writeWith(sl::RpcProperty<Names>::getStaticTypeInfo(), message, &names);
}

sl::ISerializable* SupporterDescriptionValue::deserialize(sl::Message& message)
{
  sl::ReadComplexTypeScope scope(message);
  message.ReadString(mVersion);
  message.ReadString(mAccountName);
  message.ReadString(mDisplayName);
  message.ReadString(mPhone);
  Names names;
  sl::detail::readWith(sl::RpcProperty<Names>::getStaticTypeInfo(), &names, message);
  std::uint32_t roles = 0;
  for (const std::string& name : names) roles |= hx::fromString<SupporterRole>(name);
  mRoles = static_cast<SupporterRole>(roles);
  return this;
}

}  // namespace service
