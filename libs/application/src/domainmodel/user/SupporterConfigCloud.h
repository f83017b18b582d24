#pragma once
// application::dm::SupporterConfigCloud: the profile the server's supporter
// description gives at log-in. Its values never change, so it never
// announces a change; the setters do nothing. The account name is the
// description's e-mail address, and the role is the description's as it
// is, combined roles included.
//
// An empty description answers empty texts and the role localAdmin, the
// value a default description carries.
//
// Thread rule: that of SupporterConfig.
#include "delegate/SmartPtr.h"
#include "domainmodel/user/SupporterConfig.h"

namespace application::dm {

class SupporterConfigCloud : public SupporterConfig {
public:
  explicit SupporterConfigCloud(const SmartPtr<::service::SupporterDescriptionValue>& description);
  ~SupporterConfigCloud() override;

  std::string accountName() const override { return email(); }
  // The description's account name: the server knows supporters by their
  // e-mail address.
  std::string email() const override;
  std::string name() const override;
  std::string phone() const override;
  void email(const std::string&) const override {}
  void name(const std::string&) const override {}
  void phone(const std::string&) const override {}
  ::service::SupporterRole authRole() const override;
  bool isLocalAdmin() const override { return false; }

private:
  const SmartPtr<::service::SupporterDescriptionValue> mDescription;
};

}  // namespace application::dm
