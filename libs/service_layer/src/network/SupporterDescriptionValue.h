#pragma once
// service::SupporterDescriptionValue: one supporter account as the server
// reports it (account name, display name, phone, roles), and
// service::SupporterRole, the role bits.
//
// Written as the complex value "SupporterDescriptionValue": the version
// "1.0", account name, display name, phone and an array of role names, one
// per set bit from the lowest up (a bit without a name prints as "unknown
// SupporterRole id (n)"); in JSON an array of four strings and an array of
// strings. Reading takes the same five items: the version is kept and
// compared with nothing, the roles are the OR of the names read; a name
// that is no role adds nothing.
//
// A value: filled once, then only read; no lock.
#include "presentation/ISerializable.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace service {

enum SupporterRole : std::uint32_t {
  localAdmin = 1,
  supporter = 2,
  supporterAdmin = 4,
};

// The name of one of the three roles; any other value (a combination too)
// as "unknown SupporterRole id (<n>)".
std::ostream& operator<<(std::ostream& os, SupporterRole role);
// One word, one of the three names exactly; any other word sets failbit
// and leaves `role` unchanged.
std::istream& operator>>(std::istream& is, SupporterRole& role);

class SupporterDescriptionValue : public sl::ISerializable {
public:
  // Empty texts, roles localAdmin.
  SupporterDescriptionValue();
  // Note the order: the display name comes first.
  SupporterDescriptionValue(const std::string& displayName, const std::string& accountName, const std::string& phone,
                            const SupporterRole& roles);
  ~SupporterDescriptionValue() override;

  virtual std::string getVersion() const { return "1.0"; }

  void serialize(sl::Message& message) const override;
  sl::ISerializable* deserialize(sl::Message& message) override;

  std::string mAccountName;
  std::string mDisplayName;
  std::string mPhone;
  SupporterRole mRoles = localAdmin;
  // As read; empty in a value made here.
  std::string mVersion;
};

}  // namespace service
