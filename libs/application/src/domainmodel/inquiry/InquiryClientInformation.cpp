#include "domainmodel/inquiry/InquiryClientInformation.h"

#include "presentation/Message.h"
#include "presentation/MessageScopes.h"

namespace application::dm {

Inquiry::InquiryClientInformation::~InquiryClientInformation() = default;

Inquiry::ClientInformationPtr Inquiry::InquiryClientInformation::create(const std::string& companyName,
                                                                       const std::string& name,
                                                                       const std::string& phone,
                                                                       const std::string& clientId)
{
  ClientInformationPtr made(new InquiryClientInformation());
  made->mCompanyName = companyName;
  made->mName = name;
  made->mPhone = phone;
  made->mClientId = clientId;
  return made;
}

void Inquiry::InquiryClientInformation::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope scope(message, "InquiryClientInformation");
  message.WriteString(getVersion());
  message.WriteString(mCompanyName);
  message.WriteString(mName);
  message.WriteString(mPhone);
  message.WriteString(mClientId);
}

sl::ISerializable* Inquiry::InquiryClientInformation::deserialize(sl::Message& message)
{
  sl::ReadComplexTypeScope scope(message);
  std::string version;
  message.ReadString(version);
  message.ReadString(mCompanyName);
  message.ReadString(mName);
  message.ReadString(mPhone);
  message.ReadString(mClientId);
  return this;
}

}  // namespace application::dm
