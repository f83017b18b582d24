#pragma once
// application::dm::ExecutableOptions: what a peer asks a log-on session to
// start, how and where: the argument of the remote function "runAs".
//
// Written as nine values in a row, no type name, no version: executable,
// arguments, working directory, elevation type, the account's user name,
// domain and password (in that order), log-on session, creation flags.
// Reading takes them in the same order; a message that does not hold them
// throws the message's error, and the fields read so far keep their new
// values.
//
// The account's password is a credential: nothing here prints or logs it.
// A plain value; any thread.
#include "os_abstraction/SystemAccount.h"
#include "presentation/ISerializable.h"
#include "threading/LogonSession.h"
#include "threading/ProcessOptions.h"

#include <string>

namespace sl {
class Message;
}

namespace application::dm {

class ExecutableOptions : public sl::ISerializable {
public:
  ExecutableOptions() = default;

  void serialize(sl::Message& message) const override;
  sl::ISerializable* deserialize(sl::Message& message) override;

  std::string executable;
  std::string arguments;
  // Empty leaves the choice to the process service.
  std::string workingDirectory;
  hx::threading::VISTA_ELEVATION_TYPE elevationType = hx::threading::ElevationTypeDefault;
  // An empty user name stands for the logged-on user.
  ::service::SystemAccount account;
  hx::threading::LOGON_SESSION_ID logonSessionId = hx::threading::CurrentSessionId;
  hx::threading::APPLICATION_CREATION_FLAGS creationFlags = hx::threading::CreationFlagsDefault;

protected:
  // The nine values, shared with the framed form of ExecutableOptionsEx.
  void writeFields(sl::Message& message) const;
  void readFields(sl::Message& message);
};

}  // namespace application::dm
