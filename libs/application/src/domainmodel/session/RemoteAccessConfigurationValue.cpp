#include "domainmodel/session/RemoteAccessConfigurationValue.h"

#include "domainmodel/Configuration.h"
#include "domainmodel/company/AssignedComputer.h"
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/user/StoredVersion.h"
#include "domainmodel/user/Supporter.h"
#include "presentation/Message.h"
#include "presentation/MessageScopes.h"

#include <utility>

namespace application::dm {
namespace {

// The dictionary form of the comment map: the codec's name for a map of
// 32-bit keys to values that write themselves.
constexpr const char* cCommentMapType = "sl:dict[xs:int,anonymous]";

void writeComments(sl::Message& message, const SessionComments& comments)
{
  sl::WriteArrayScope array(message, true, cCommentMapType);
  for (const auto& [id, comment] : comments) {
    sl::WritePairScope pair(message);
    message.WriteSignedInt(id);
    comment.serialize(message);
  }
}

// The first of two entries under one key stays, as the map codec does it.
SessionComments readComments(sl::Message& message)
{
  SessionComments comments;
  sl::ReadArrayScope array(message);
  for (unsigned int i = 0; i < array.count(); ++i) {
    sl::ReadPairScope pair(message);
    int id = 0;
    message.ReadSignedInt(id);
    Comment comment;
    comment.deserialize(message);
    comments.insert(std::make_pair(id, std::move(comment)));
  }
  return comments;
}

}  // namespace

RemoteAccessConfigurationValue::~RemoteAccessConfigurationValue() = default;

RemoteAccessConfigurationValue::Ptr RemoteAccessConfigurationValue::createWithDefaults()
{
  return Ptr(new RemoteAccessConfigurationValue());
}

RemoteAccessConfigurationValue::Ptr RemoteAccessConfigurationValue::copy() const
{
  const Ptr made(new RemoteAccessConfigurationValue());
  made->m = m;
  return made;
}

RemoteAccessConfigurationValue::Ptr RemoteAccessConfigurationValue::createForRemoteAccess(
    const SmartPtr<CompanyAccount>& account, const SmartPtr<Supporter>& supporter,
    const SmartPtr<Configuration>& config)
{
  return create(StartedAsRemoteAccess, account, supporter, nullptr, false, config);
}

RemoteAccessConfigurationValue::Ptr RemoteAccessConfigurationValue::createForRemoteAccess(
    const SmartPtr<CompanyAccount>& account, const SmartPtr<Supporter>& supporter,
    const SmartPtr<AssignedComputer>& computer, const SmartPtr<Configuration>& config)
{
  return create(StartedAsRemoteAccess, account, supporter, computer.get(), true, config);
}

RemoteAccessConfigurationValue::Ptr RemoteAccessConfigurationValue::createForPresentation(
    const SmartPtr<CompanyAccount>& account, const SmartPtr<Supporter>& supporter,
    const SmartPtr<Configuration>& config)
{
  return create(StartedAsPresentation, account, supporter, nullptr, false, config);
}

RemoteAccessConfigurationValue::Ptr RemoteAccessConfigurationValue::create(
    StartKind kind, const SmartPtr<CompanyAccount>& accountPtr, const SmartPtr<Supporter>& supporterPtr,
    const AssignedComputer* computer, bool policiesOfComputer, const SmartPtr<Configuration>& configPtr)
{
  const Ptr made(new RemoteAccessConfigurationValue());
  Members& v = made->m;
  v.startedAs = kind;
  const CompanyAccount* account = accountPtr.get();
  const Supporter* supporter = supporterPtr.get();
  const Configuration* config = configPtr.get();
  // The sources are read in this order; a source that is missing leaves
  // the default.
  if (account) {
    v.recordingHidden = !account->getHintGuestOnSessionRecording();
    if (!policiesOfComputer) v.ioDevicePolicy = static_cast<std::uint32_t>(account->ioDevicePolicy());
  }
  if (policiesOfComputer && computer) v.ioDevicePolicy = static_cast<std::uint32_t>(computer->devicePolicy());
  if (!policiesOfComputer && account) v.sessionEndPolicy = account->sessionEndPolicy();
  if (policiesOfComputer && computer) v.sessionEndPolicy = static_cast<std::uint32_t>(computer->postSessionPolicy());
  if (account) {
    v.automaticRecordingStart = account->isAutomaticRecordingStart();
    v.showTaxameter = account->shouldTaxameterBeShown();
    v.askForSupportPermissionByGuest = account->askForSupportPermissionByGuest();
    if (supporter) {
      v.sessionStartComments = account->areSessionStartCommentsRequested(*supporter);
      v.sessionEndComments = account->areSessionEndCommentsRequested(*supporter);
      v.firstGuestEnterComments = account->areFirstGuestEnterCommentsRequested(*supporter);
      v.sessionLogPath = account->sessionLogPathForSupporter(*supporter);
    }
  }
  if (config) {
    v.automaticActivateZUD = config->getAutomaticActivateZUD();
    v.closeSessionIfLastClientHasLeft = config->closeSessionIfLastClientHasLeft();
  }
  if (account) v.generateReport = account->hasToGeneratedReport();
  if (config) v.sessionComments = config->getSessionComments();
  if (account) v.useSessionPassword = account->useSessionPassword();
  if (config) {
    v.minimizeClientModuleAtEnterSession = config->minimizeClientModuleAtEnterSession();
    v.minimizeRH_ModuleAtEnterSession = config->minimizeRH_ModuleAtEnterSession();
  }
  return made;
}

void RemoteAccessConfigurationValue::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope scope(message, cTypeName);
  message.WriteString(getVersion());
  message.WriteUnsignedInt(m.startedAs);
  message.WriteBool(m.recordingHidden);
  message.WriteUnsignedInt(m.ioDevicePolicy);
  message.WriteUnsignedInt(m.sessionEndPolicy);
  message.WriteBool(m.showTaxameter);
  message.WriteBool(m.askForSupportPermissionByGuest);
  message.WriteBool(m.sessionStartComments);
  message.WriteBool(m.sessionEndComments);
  message.WriteBool(m.firstGuestEnterComments);
  message.WriteString(m.sessionLogPath);
  message.WriteBool(m.automaticActivateZUD);
  message.WriteBool(m.generateReport);
  writeComments(message, m.sessionComments);
  message.WriteBool(m.useSessionPassword);
  message.WriteBool(m.closeSessionIfLastClientHasLeft);
  message.WriteBool(m.minimizeClientModuleAtEnterSession);
  message.WriteBool(m.minimizeRH_ModuleAtEnterSession);
}

void RemoteAccessConfigurationValue::deserialize(sl::Message& message)
{
  // Read into a copy: a text that breaks off changes nothing.
  Members read = m;
  {
    sl::ReadComplexTypeScope scope(message);
    std::string version;
    message.ReadString(version);
    // Only the version stored in the value decides, whatever the
    // containing object was written as.
    const StoredVersion stored(version);
    message.ReadUnsignedInt(read.startedAs);
    message.ReadBool(read.recordingHidden);
    message.ReadUnsignedInt(read.ioDevicePolicy);
    message.ReadUnsignedInt(read.sessionEndPolicy);
    message.ReadBool(read.showTaxameter);
    message.ReadBool(read.askForSupportPermissionByGuest);
    if (stored.carries("1.1")) {
      message.ReadBool(read.sessionStartComments);
      message.ReadBool(read.sessionEndComments);
      message.ReadBool(read.firstGuestEnterComments);
      message.ReadString(read.sessionLogPath);
      message.ReadBool(read.automaticActivateZUD);
      message.ReadBool(read.generateReport);
      read.sessionComments = readComments(message);
      message.ReadBool(read.useSessionPassword);
    }
    if (stored.carries("1.2")) message.ReadBool(read.closeSessionIfLastClientHasLeft);
    if (stored.carries("1.3")) {
      message.ReadBool(read.minimizeClientModuleAtEnterSession);
      message.ReadBool(read.minimizeRH_ModuleAtEnterSession);
    }
  }
  // Not part of the stored form: the reader's own setting stays.
  read.automaticRecordingStart = m.automaticRecordingStart;
  m = std::move(read);
}

}  // namespace application::dm
