#include "domainmodel/computer/ExecutableOptions.h"

#include "presentation/Message.h"

namespace application::dm {

void ExecutableOptions::serialize(sl::Message& message) const { writeFields(message); }

sl::ISerializable* ExecutableOptions::deserialize(sl::Message& message)
{
  readFields(message);
  return this;
}

void ExecutableOptions::writeFields(sl::Message& message) const
{
  message.WriteString(executable);
  message.WriteString(arguments);
  message.WriteString(workingDirectory);
  message.WriteSignedInt(static_cast<int>(elevationType));
  message.WriteString(account.userName);
  message.WriteString(account.domain);
  message.WriteString(account.password);
  message.WriteSignedInt(static_cast<int>(logonSessionId));
  message.WriteSignedInt(static_cast<int>(creationFlags));
}

void ExecutableOptions::readFields(sl::Message& message)
{
  int number = 0;
  message.ReadString(executable);
  message.ReadString(arguments);
  message.ReadString(workingDirectory);
  number = static_cast<int>(elevationType);
  message.ReadSignedInt(number);
  elevationType = static_cast<hx::threading::VISTA_ELEVATION_TYPE>(number);
  message.ReadString(account.userName);
  message.ReadString(account.domain);
  message.ReadString(account.password);
  number = static_cast<int>(logonSessionId);
  message.ReadSignedInt(number);
  logonSessionId = static_cast<hx::threading::LOGON_SESSION_ID>(number);
  number = static_cast<int>(creationFlags);
  message.ReadSignedInt(number);
  creationFlags = static_cast<hx::threading::APPLICATION_CREATION_FLAGS>(static_cast<unsigned int>(number));
}

}  // namespace application::dm
