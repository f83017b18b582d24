#include "network/CompanyProperties.h"

#include "Reflection.h"
#include "presentation/MessageScopes.h"

namespace service {

CompanyProperties::CompanyProperties() = default;
CompanyProperties::~CompanyProperties() = default;

void CompanyProperties::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope scope(message, "CompanyProperties");
  message.WriteString(getVersion());
  message.WriteString(mEmail);
  message.WriteString(mCompanyName);
  sl::detail::writeWith(sl::RpcProperty<Supporters>::getStaticTypeInfo(), message, &mRegisteredSupporters);
}

sl::ISerializable* CompanyProperties::deserialize(sl::Message& message)
{
  sl::ReadComplexTypeScope scope(message);
  message.ReadString(mVersion);
  message.ReadString(mEmail);
  message.ReadString(mCompanyName);
  sl::detail::readWith(sl::RpcProperty<Supporters>::getStaticTypeInfo(), &mRegisteredSupporters, message);
  return this;
}

}  // namespace service
