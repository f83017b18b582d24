#include "domainmodel/inquiry/SessionArchive.h"

#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/StoredVersion.h"
#include "presentation/Message.h"
#include "presentation/MessageScopes.h"

#include <utility>

namespace application::dm {

SessionArchive::SessionArchive() : mRemoteAccessConfig(RemoteAccessConfigurationValue::createWithDefaults()) {}

SessionArchive::~SessionArchive() = default;

SessionArchive::Ptr SessionArchive::create(const Session& session)
{
  Ptr made(new SessionArchive());
  made->mSessionNameIdentity = session.sessionNameIdentity();
  made->mSessionChatIdentity = session.sessionChatIdentity();
  made->mSessionNameLockCode = session.sessionNameLockCode();
  if (const ConfigurationPtr own = session.remoteAccessConfig()) made->mRemoteAccessConfig = own->copy();
  // The guest granted the support of this session already; a restart from
  // the archive does not ask again.
  made->mRemoteAccessConfig->setAskForSupportPermissionByGuest(false);
  made->mSessionCreationTime = session.creationTime();
  return made;
}

void SessionArchive::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope scope(message, cTypeName);
  message.WriteString(getVersion());
  message.WriteString(mSessionNameIdentity);
  message.WriteString(mSessionChatIdentity);
  message.WriteString(mSessionNameLockCode);
  mRemoteAccessConfig->serialize(message);
  mSessionCreationTime.serialize(message);
}

sl::ISerializable* SessionArchive::deserialize(sl::Message& message)
{
  // Read into locals: a text that breaks off leaves the archive as it was.
  std::string name;
  std::string chat;
  std::string lockCode;
  ConfigurationPtr configuration = mRemoteAccessConfig;
  DateTime created = mSessionCreationTime;
  {
    sl::ReadComplexTypeScope scope(message);
    std::string version;
    message.ReadString(version);
    const StoredVersion stored(version);
    message.ReadString(name);
    message.ReadString(chat);
    message.ReadString(lockCode);
    if (stored.carries("1.1")) {
      configuration = RemoteAccessConfigurationValue::createWithDefaults();
      configuration->deserialize(message);
    }
    if (stored.carries("1.2")) created.deserialize(message);
  }
  mSessionNameIdentity = std::move(name);
  mSessionChatIdentity = std::move(chat);
  mSessionNameLockCode = std::move(lockCode);
  mRemoteAccessConfig = std::move(configuration);
  mSessionCreationTime = created;
  return this;
}

}  // namespace application::dm
