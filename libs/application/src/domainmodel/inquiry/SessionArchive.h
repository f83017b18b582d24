#pragma once
// application::dm::SessionArchive ("SessionArchive", "1.2"): what an
// inquiry keeps under "SessionArchive" to start its session again under the
// same session name: the session name identity, the lock code the name was
// created with, the session chat's identity, the session's configuration
// and its creation time.
//
// Stored form, one complex value "SessionArchive": the version, the session
// name identity, the chat identity, the lock code (chat before lock code),
// the configuration by its own serializer, the creation time by its own
// serializer. A reader takes the configuration from "1.1" on and the time
// from "1.2" on (every group for the any-version); a field it does not take
// keeps its value from construction (the default configuration, the zero
// time). A text that breaks off or holds a wrong kind of value throws the
// message's errors; the inquiry's reader then answers no archive.
//
// An archive made of a running session holds a copy of its configuration
// that does not ask the guest's permission: the support it restarts was
// granted already. The session's own configuration is left as it is.
//
// A value shared through SmartPtr; used by one thread at a time, no lock.
#include "delegate/SmartPtr.h"
#include "domainmodel/values/DateTime.h"
#include "presentation/ISerializable.h"

#include <string>

namespace application::dm {

class RemoteAccessConfigurationValue;
class Session;

class SessionArchive : public sl::ISerializable {
public:
  static constexpr const char* cTypeName = "SessionArchive";
  static constexpr const char* cVersion = "1.2";

  using Ptr = SmartPtr<SessionArchive>;
  using ConfigurationPtr = SmartPtr<RemoteAccessConfigurationValue>;

  // Empty texts, the default configuration, the zero time.
  SessionArchive();
  ~SessionArchive() override;

  virtual std::string getType() const { return cTypeName; }
  virtual std::string getVersion() const { return cVersion; }

  // The archive of a live session; a session without a configuration
  // leaves the default one.
  static Ptr create(const Session& session);

  const std::string& sessionNameIdentity() const { return mSessionNameIdentity; }
  const std::string& sessionNameLockCode() const { return mSessionNameLockCode; }
  const std::string& sessionChatIdentity() const { return mSessionChatIdentity; }
  // Never empty.
  const ConfigurationPtr& remoteAccessConfig() const { return mRemoteAccessConfig; }
  const DateTime& sessionCreationTime() const { return mSessionCreationTime; }

  void serialize(sl::Message& message) const override;
  sl::ISerializable* deserialize(sl::Message& message) override;

private:
  std::string mSessionNameIdentity;
  std::string mSessionNameLockCode;
  std::string mSessionChatIdentity;
  ConfigurationPtr mRemoteAccessConfig;
  DateTime mSessionCreationTime;
};

}  // namespace application::dm
