#pragma once
// service::CompanyProperties: a company as log-in and identification report
// it: e-mail, name and its registered supporters in the order received.
//
// Written as the complex value "CompanyProperties": the version "1.0",
// e-mail, name and an array of supporter descriptions; in JSON an array of
// three strings and an array of supporter arrays. Reading takes the same
// four items; the version read is kept (whatever it is) and compared with
// nothing.
//
// A value: filled once, then only read; no lock.
#include "delegate/SmartPtr.h"
#include "network/SupporterDescriptionValue.h"
#include "presentation/ISerializable.h"

#include <deque>
#include <string>

namespace service {

class CompanyProperties : public sl::ISerializable {
public:
  using Supporters = std::deque<SmartPtr<SupporterDescriptionValue>>;

  CompanyProperties();
  ~CompanyProperties() override;

  virtual std::string getVersion() const { return "1.0"; }

  void serialize(sl::Message& message) const override;
  sl::ISerializable* deserialize(sl::Message& message) override;

  std::string mEmail;
  std::string mCompanyName;
  Supporters mRegisteredSupporters;
  // As read; empty in a value made here.
  std::string mVersion;
};

}  // namespace service
