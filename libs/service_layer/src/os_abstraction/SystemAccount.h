#pragma once
// service::SystemAccount: an account (user name, password, domain) as it
// travels in remote calls.
//
// Written as the complex value "SystemAccount": userName, the password
// scrambled under the fixed seed cPasswordSeed, domain. Reading takes the
// three strings in that order; the password is unscrambled (a text without
// the scramble marker is taken as plain) and trimmed of blanks, line feeds
// and carriage returns at both ends. The password is held plain in memory
// and never written to a log line.
//
// A value; no lock. Reading a message that does not fit throws the
// message's errors and leaves the fields read so far.
#include "presentation/ISerializable.h"

#include <cstdint>
#include <string>

namespace service {

class SystemAccount : public sl::ISerializable {
public:
  // The seed every process and peer scrambles the wire password with.
  static constexpr std::uint32_t cPasswordSeed = 0x6e727631u;

  SystemAccount() = default;
  SystemAccount(std::string userName, std::string password, std::string domain);

  void serialize(sl::Message& message) const override;
  sl::ISerializable* deserialize(sl::Message& message) override;

  bool operator==(const SystemAccount& other) const;

  std::string userName;
  std::string password;
  std::string domain;
};

}  // namespace service
