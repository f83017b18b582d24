#pragma once
// service::SecurityService, "SecurityService": salted hashes of the
// computer's access password, so that the pair (hash, salt) is stored in
// place of the password and a password typed later is checked against it.
//
// Salt: 8 characters from "!" to "|", drawn from the operating system's
// random source. Hash: MD5 of the password's bytes followed by the salt's,
// as 32 lower-case hexadecimal digits.
//
// The operations are static and keep no state; every input, the empty
// password included, yields a hash. Safe from any thread.
#include "service/Service.h"

#include <string>
#include <utility>

namespace service {

class SecurityService : public Service {
public:
  static constexpr const char cServiceName[] = "SecurityService";
  // (hash, salt)
  using HashAndSalt = std::pair<std::string, std::string>;

  // With a new random salt.
  static HashAndSalt encryptPswd(const std::string& password);
  // For the given salt, which comes back unchanged.
  static HashAndSalt encryptPswd(const std::string& password, const std::string& salt);
  // True exactly when the password hashed with the stored salt gives the
  // stored hash, letter case included. The comparison takes the same time
  // wherever the texts differ.
  static bool verifyPswd(const HashAndSalt& stored, const std::string& password);
};

}  // namespace service
