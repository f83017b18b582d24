#pragma once
// application::dm::Inquiry::InquiryClientInformation
// ("InquiryClientInformation", "1.0"): the client data entered with a
// support request: company name, name, phone and client ID, all texts.
// Written as the complex value "InquiryClientInformation": the version,
// then the four texts in that order; read the same way whatever the
// version says. A text that does not fit throws the message's errors.
//
// A value shared through SmartPtr; used by one thread at a time, no lock.
#include "domainmodel/inquiry/Inquiry.h"
#include "presentation/ISerializable.h"

#include <string>

namespace application::dm {

class Inquiry::InquiryClientInformation : public sl::ISerializable {
public:
  InquiryClientInformation() = default;
  ~InquiryClientInformation() override;

  virtual std::string getType() const { return "InquiryClientInformation"; }
  virtual std::string getVersion() const { return "1.0"; }

  static ClientInformationPtr create(const std::string& companyName, const std::string& name,
                                     const std::string& phone, const std::string& clientId);
  static ClientInformationPtr createEmpty() { return create("", "", "", ""); }

  const std::string& companyName() const { return mCompanyName; }
  const std::string& name() const { return mName; }
  const std::string& phone() const { return mPhone; }
  const std::string& clientId() const { return mClientId; }

  void serialize(sl::Message& message) const override;
  sl::ISerializable* deserialize(sl::Message& message) override;

private:
  std::string mCompanyName;
  std::string mName;
  std::string mPhone;
  std::string mClientId;
};

}  // namespace application::dm
