#pragma once
// application::dm::SupporterConfigLocal: a local administrator's profile.
// The e-mail address, display name and phone number live in the local
// configuration ("SupporterEmail", "UserAlias", "SupporterPhoneNumber") and
// are read from it on every call; the account name is the one given at
// construction. Every change of the configuration, the writes through the
// setters and those made elsewhere alike, is announced as a change of this
// profile; observers hear once soon after construction.
//
// A repository without a configuration reads empty texts and ignores the
// setters. Thread rule: that of SupporterConfig.
#include "delegate/SmartPtr.h"
#include "domainmodel/user/SupporterConfig.h"

namespace application::service {
class DO_Repository;
}

namespace application::dm {

class Configuration;

class SupporterConfigLocal : public SupporterConfig {
public:
  SupporterConfigLocal(service::DO_Repository& repository, const std::string& accountName);
  ~SupporterConfigLocal() override;

  SmartPtr<Configuration> config() const;

  std::string accountName() const override { return mAccountName; }
  std::string email() const override;
  std::string name() const override;
  std::string phone() const override;
  void email(const std::string& email) const override;
  void name(const std::string& name) const override;
  void phone(const std::string& phone) const override;
  ::service::SupporterRole authRole() const override { return ::service::localAdmin; }
  bool isLocalAdmin() const override { return true; }

private:
  service::DO_Repository& mRepository;
  const std::string mAccountName;
};

}  // namespace application::dm
