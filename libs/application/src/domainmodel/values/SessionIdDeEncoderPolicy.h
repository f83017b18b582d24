#pragma once
// application::dm::SessionIdDeEncoderPolicy: the rules of session numbers. A
// valid session number has exactly eight characters; the lowest bits of the
// character codes at indexes 3 to 7 carry bits 4 to 0 of the major version
// of the product that made the session (versions up to 31), so that the
// start screen can tell which product version must take a typed number.
//
// No operation reports an error: another length is invalid and decodes as
// version 0. Stateless; any thread. Callers hold an instance in a SmartPtr
// while they call the static operations.
#include "delegate/Obj.h"

#include <string>

namespace application::dm {

class SessionIdDeEncoderPolicy : public hx::smart_ptr::Obj {
public:
  // A copy of `id` whose last five characters carry bits 0 to 4 of
  // `version` (the last character bit 0); bits 5 and above are ignored. A
  // shorter text carries as many low bits as it has characters.
  static std::string createVersionEncodedSessionId(const std::string& id, unsigned int version);
  // The version carried by an 8-character number; 0 for any other length.
  static unsigned int getMajorVersionFromSessionId(const std::string& id);
  // Exactly eight characters; the characters are not examined.
  static bool hasValidFormat(const std::string& id);
};

}  // namespace application::dm
