#include "domainmodel/inquiry/Inquiry.h"

#include "TextConversion.h"
#include "domainmodel/ServerKeys.h"
#include "domainmodel/inquiry/InquiryClientInformation.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/inquiry/SessionArchive.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/user/Supporter.h"
#include "log/FullLog.h"
#include "presentation/AsJsonString.h"
#include "presentation/JsonMessage.h"
#include "rpc/RpcService.h"
#include "service/ServiceRepository.h"

#include <exception>
#include <functional>
#include <type_traits>

namespace application::dm {

Inquiry::Inquiry() = default;

Inquiry::~Inquiry() { disconnect_all(); }

void Inquiry::onCreationDone() { ServerDO::onCreationDone(); }

void Inquiry::onShutdownBegin()
{
  disconnect_all();
  ServerDO::onShutdownBegin();
}

void Inquiry::notifyChange()
{
  updateCache();
  ServerDO::notifyChange();
}

void Inquiry::updateCache()
{
  updateClientCache();
  updateSupporterCache();
}

// ---- decoding -------------------------------------------------------------

void Inquiry::warnUnreadable(const std::string& key, const std::string& text, const char* what) const
{
  // Once per bad text of a key: the caches read it at every notification.
  const std::size_t hash = std::hash<std::string>()(text);
  const auto warned = mWarned.find(key);
  if (warned != mWarned.end() && warned->second == hash) return;
  mWarned[key] = hash;
  HX_LOG(hx::LogWarning) << getIdentity() << ": the value under '" << key << "' does not read as " << what
                         << "; its default is used";
}

template <class T>
bool Inquiry::readValue(const std::string& key, T& out) const
{
  return readValue(key, get(key), out);
}

template <class T>
bool Inquiry::readValue(const std::string& key, const std::string& text, T& out) const
{
  // The participants and supporters are decoded anew at every notification:
  // the compact form this program writes is read straight from the text.
  if constexpr (std::is_same_v<T, ClientInInquiryDescription>) {
    if (out.readWrittenForm(text)) return true;
  } else if constexpr (std::is_same_v<T, OwnerPtr>) {
    if (OwnerPtr owner = OwnerOfInquiryDescription::readWrittenForm(text)) {
      out = std::move(owner);
      return true;
    }
  }
  try {
    sl::JsonMessage message;
    message.reset(text);
    sl::detail::readWith(sl::RpcProperty<T>::getStaticTypeInfo(), &out, message);
    return true;
  } catch (const std::exception&) {
    warnUnreadable(key, text, "its value type");
    return false;
  }
}

// The participants' reader (InquiryAttendance.cpp) decodes through it too.
template bool Inquiry::readValue<ClientInInquiryDescription>(const std::string&, ClientInInquiryDescription&) const;
template bool Inquiry::readValue<ClientInInquiryDescription>(const std::string&, const std::string&,
                                                             ClientInInquiryDescription&) const;

template <class T>
void Inquiry::writeValue(const std::string& key, const T& value)
{
  setPersistantKey(key, sl::asJsonString(value));
}

// The state and the session link (InquiryState.cpp, InquirySession.cpp)
// write through these.
template void Inquiry::writeValue<std::int32_t>(const std::string&, const std::int32_t&);
template void Inquiry::writeValue<bool>(const std::string&, const bool&);


namespace {
// An application::dm::DateTime as its own serializer writes it (UTC with
// milliseconds), as the one element of a JSON message.
std::string timeText(const DateTime& time)
{
  sl::JsonMessage message;
  time.serialize(message);
  return message.asCompactString();
}
}  // namespace

bool Inquiry::readTime(const std::string& key, DateTime& out) const
{
  const std::string text = get(key);
  try {
    sl::JsonMessage message;
    message.reset(text);
    out.deserialize(message);
    return true;
  } catch (const std::exception&) {
    warnUnreadable(key, text, "a time");
    return false;
  }
}

std::string Inquiry::readIdentity(const std::string& key) const { return get(key); }

unsigned int Inquiry::readDecimal(const std::string& key, unsigned int fallback) const
{
  return hx::fromString<unsigned int>(get(key), fallback, fallback);
}

Inquiry::OwnerPtr Inquiry::readOwner(const std::string& key) const
{
  if (!has(key)) return OwnerPtr();
  OwnerPtr owner;
  if (!readValue(key, owner)) return OwnerPtr();
  return owner;
}

void Inquiry::writeOwner(const std::string& key, const OwnerPtr& owner, bool expiring)
{
  const std::string text = sl::asJsonString(owner);
  if (expiring)
    setExpiringKey(key, text);
  else
    setPersistantKey(key, text);
}

DateTime Inquiry::currentServerTime() const
{
  if (::service::ServiceRepository* services = serviceRepository())
    if (const auto rpc = services->instance<::service::RpcService>()) return DateTime(rpc->currentServerTime());
  return DateTime::Current();
}

std::string Inquiry::clientDescriptionKey(const std::string& uuid)
{
  return ServerKeys::createKey(cClientDescriptionKeyPart, uuid);
}

std::string Inquiry::userIdentityKey(const std::string& uuid)
{
  return ServerKeys::createKey(cUserIdentityKeyPart, uuid);
}

// ---- description and client data -------------------------------------------

std::string Inquiry::descriptionTitle() const { return get(cDescriptionTitleKey); }

void Inquiry::descriptionTitle(const std::string& title)
{
  if (has(cDescriptionTitleKey) && descriptionTitle() == title) return;
  setPersistantKey(cDescriptionTitleKey, title);
  writeLastModified();
}

void Inquiry::set(const SmartPtr<InquiryDescription>& description)
{
  if (!description) return;
  const std::string identity = description->getIdentity();
  if (identity.empty() || identity == descriptionIdentity()) return;
  setPersistantKey(cDescriptionKey, identity);
  writeLastModified();
}

std::string Inquiry::descriptionIdentity() const { return get(cDescriptionKey); }

void Inquiry::setDescriptionValues(const SmartPtr<InquiryDescription>& description, const std::string& text,
                                   const ClientInformationPtr& information)
{
  clientInformation(information);
  if (description) {
    description->description(text);
    description->updateContentToServerIfChanged();
  }
  set(description);
}

Inquiry::ClientInformationPtr Inquiry::clientInformation() const
{
  if (!has(cClientInformationKey)) return ClientInformationPtr();
  ClientInformationPtr information(new InquiryClientInformation());
  if (!readValue(cClientInformationKey, *information)) return ClientInformationPtr();
  return information;
}

void Inquiry::clientInformation(const ClientInformationPtr& information)
{
  if (!information) return;
  writeValue(cClientInformationKey, *information);
  writeLastModified();
}

std::string Inquiry::descriptionClientCompanyName() const
{
  const auto information = clientInformation();
  return information ? information->companyName() : std::string();
}

std::string Inquiry::descriptionClientName() const
{
  const auto information = clientInformation();
  return information ? information->name() : std::string();
}

std::string Inquiry::descriptionClientPhone() const
{
  const auto information = clientInformation();
  return information ? information->phone() : std::string();
}

std::string Inquiry::descriptionClientId() const
{
  const auto information = clientInformation();
  return information ? information->clientId() : std::string();
}

CompanyAccountNameIdentity Inquiry::companyNameIdentity() const
{
  return CompanyAccountNameIdentity(get(cCompanyNameIdentityKey));
}

void Inquiry::set(const CompanyAccountNameIdentity& company)
{
  const std::string& text = company;
  if (has(cCompanyNameIdentityKey) && get(cCompanyNameIdentityKey) == text) return;
  setPersistantKey(cCompanyNameIdentityKey, text);
  writeLastModified();
}

unsigned int Inquiry::id() const
{
  if (!has(cInquiryIdKey)) return 0;
  unsigned int number = 0;
  return readValue(cInquiryIdKey, number) ? number : 0;
}

void Inquiry::set(unsigned int number)
{
  if (has(cInquiryIdKey) && id() == number) return;
  writeValue(cInquiryIdKey, number);
  writeLastModified();
}

// ---- chats ----------------------------------------------------------------

void Inquiry::writeChat(const std::string& key, const SmartPtr<Chat>& chat)
{
  if (chat) setPersistantKey(key, chat->getIdentity());
  writeLastModified();
}

void Inquiry::chatIdentity(const SmartPtr<Chat>& chat) { writeChat(cAssignedChatKey, chat); }
void Inquiry::historyIdentity(const SmartPtr<Chat>& chat) { writeChat(cAssignedHistoryKey, chat); }
void Inquiry::notesIdentity(const SmartPtr<Chat>& chat) { writeChat(cSupportNotesKey, chat); }

// ---- times, reason, state ---------------------------------------------------

void Inquiry::creationTime(const DateTime& time) { setPersistantKey(cCreationTimeKey, timeText(time)); }

DateTime Inquiry::creationTime() const
{
  if (!has(cCreationTimeKey)) return DateTime();
  DateTime time;
  return readTime(cCreationTimeKey, time) ? time : DateTime();
}

DateTime Inquiry::lastModified() const
{
  if (!has(cLastModifiedKey)) return DateTime();
  hx::time::DateTime stamp;
  return readValue(cLastModifiedKey, stamp) ? DateTime(stamp) : DateTime();
}

void Inquiry::writeLastModified()
{
  const DateTime now = currentServerTime();
  // Whole seconds, in local time with its offset: a second stamp within
  // the same second is the same text and writes nothing.
  writeValue(cLastModifiedKey, hx::time::DateTime(now.seconds(), 0));
}

ReasonOfInquiryCreation Inquiry::reasonOfCreation() const
{
  if (!has(cReasonOfCreationKey)) return Unknown_Reason;
  std::int32_t number = Unknown_Reason;
  return readValue(cReasonOfCreationKey, number) ? static_cast<ReasonOfInquiryCreation>(number) : Unknown_Reason;
}

void Inquiry::changeReasonOfCreation(ReasonOfInquiryCreation reason)
{
  if (has(cReasonOfCreationKey) && reasonOfCreation() == reason) return;
  writeValue(cReasonOfCreationKey, static_cast<std::int32_t>(reason));
  writeLastModified();
}

bool Inquiry::reasonOfCreationIsAnSupportCase(ReasonOfInquiryCreation reason)
{
  return reason == ClientCreatedSupportCase || reason == SupporterCreatedSupportCase ||
         reason == SupporterCreatedSupportCaseFromSession;
}

bool Inquiry::reasonOfCreationIsA_SupportCaseByClient(ReasonOfInquiryCreation reason)
{
  return reason == ClientCreatedSupportCase;
}

bool Inquiry::reasonOfCreationIsA_Session(ReasonOfInquiryCreation reason)
{
  return reason == EmptySessionForRemoteAccess_Or_Presentation || reason == SessionForRemoteHostAccess;
}

ExplicitInquiryState Inquiry::explicitState() const
{
  if (!has(cExplicitStateKey)) return InquiryOpen;
  std::int32_t state = InquiryOpen;
  return readValue(cExplicitStateKey, state) ? static_cast<ExplicitInquiryState>(state) : InquiryOpen;
}

// ---- session keys -----------------------------------------------------------

SessionIdentity Inquiry::assignedSession() const { return SessionIdentity(get(cAssignedRemoteAccessKey)); }

bool Inquiry::isTaggedForHavingRemoteAccess() const
{
  if (!has(cHasRemoteAccessOpenKey)) return false;
  bool tagged = false;
  return readValue(cHasRemoteAccessOpenKey, tagged) && tagged;
}

SmartPtr<SessionArchive> Inquiry::sessionArchive() const
{
  if (!has(cSessionArchiveKey)) return SmartPtr<SessionArchive>();
  SmartPtr<SessionArchive> archive(new SessionArchive());
  if (!readValue(cSessionArchiveKey, *archive)) return SmartPtr<SessionArchive>();
  return archive;
}

DateTime Inquiry::lastAssignedSessionTime() const
{
  if (!has(cEndTimeOfLastAssignedSessionKey)) return currentServerTime();
  DateTime time;
  return readTime(cEndTimeOfLastAssignedSessionKey, time) ? time : currentServerTime();
}

void Inquiry::lastAssignedSessionTime(const DateTime& time)
{
  setPersistantKey(cEndTimeOfLastAssignedSessionKey, timeText(time));
}

unsigned int Inquiry::computerIoDevicePolicyOfShowingUser() const
{
  return readDecimal(cIODevicesPolicyKey, cDefaultIoDevicesPolicy);
}

unsigned int Inquiry::sessionEndPolicyOfShowingUser() const
{
  return readDecimal(cShowingUserEndPolicyKey, cDefaultSessionEndPolicy);
}

void Inquiry::setComputerIoDevicePolicyOfShowingUser(unsigned int policy)
{
  setPersistantKey(cIODevicesPolicyKey, hx::toString<unsigned int>(policy));
}

void Inquiry::setSessionEndPolicyOfShowingUser(unsigned int policy)
{
  setPersistantKey(cShowingUserEndPolicyKey, hx::toString<unsigned int>(policy));
}

// ---- participants, read side ---------------------------------------------

UserIdentity Inquiry::assignedClient() const
{
  const auto oldest = mClients.oldestEntry();
  return oldest && oldest->isAvailable() ? oldest->userIdentity() : UserIdentity();
}

ServerDO::Values Inquiry::getPersistantValuesExceptIdentities() const
{
  Values values = getPersistantValues();
  for (const char* link : {cAssignedChatKey, cAssignedHistoryKey, cSupportNotesKey, cDescriptionKey})
    values.erase(link);
  return values;
}

void Inquiry::updateSupporterCache()
{
  mLastAssigned = readOwner(cLastAssignedToKey);
  mAssigned = readOwner(cAssignedToKey);
  mVeryFirst = readOwner(cFormerSupporterKey);
  mReserver = readOwner(cReservedByKey);
}

// ---- supporters -------------------------------------------------------------

void Inquiry::overtakeInquiryBySupporter(const SmartPtr<Supporter>& supporter)
{
  if (!supporter || isAssignedTo(supporter)) return;
  reserveForSupporter(OwnerOfInquiryDescription::createBySupporter(supporter));
  const OwnerPtr assigned = OwnerOfInquiryDescription::createBySupporter(supporter);
  writeOwner(cAssignedToKey, assigned, true);
  writeOwner(cLastAssignedToKey, assigned, false);
  updateSupporterCache();
  writeLastModified();
}

void Inquiry::reserveForSupporter(const OwnerPtr& owner)
{
  if (!owner) return;
  if (mReserver && mReserver->isSameUser(owner)) return;
  unassignSupporter();
  writeOwner(cReservedByKey, owner, false);
  trySetVeryFirstSupporter(owner);
  updateSupporterCache();
  writeLastModified();
}

void Inquiry::reserveForSupporter(const SmartPtr<Supporter>& supporter)
{
  if (supporter) reserveForSupporter(OwnerOfInquiryDescription::createBySupporter(supporter));
}

void Inquiry::reserveForSupporter(const std::string& displayName, const std::string& accountName,
                                  const CompanyAccountIdentity& companyAccount)
{
  reserveForSupporter(OwnerOfInquiryDescription::createByRegisteredSupporter(displayName, accountName, companyAccount));
}

void Inquiry::unreserveSupporter()
{
  unassignSupporter();
  eraseKey(cReservedByKey);
  updateSupporterCache();
  writeLastModified();
}

void Inquiry::unassignSupporter()
{
  eraseKey(cAssignedToKey);
  eraseKey(cLastAssignedToKey);
  updateSupporterCache();
  writeLastModified();
}

void Inquiry::updateAssignedSupporter(const SmartPtr<Supporter>& supporter)
{
  if (!supporter) return;
  const OwnerPtr owner = OwnerOfInquiryDescription::createBySupporter(supporter);
  writeOwner(cReservedByKey, owner, false);
  writeOwner(cAssignedToKey, mReserver, true);
  writeOwner(cLastAssignedToKey, mReserver, false);
  trySetVeryFirstSupporter(owner);
  updateSupporterCache();
  writeLastModified();
}

void Inquiry::trySetVeryFirstSupporter(const OwnerPtr& owner)
{
  if (!owner || mVeryFirst) return;
  writeOwner(cFormerSupporterKey, owner, false);
  writeLastModified();
}

bool Inquiry::isAssignedTo(const SmartPtr<Supporter>& supporter) const
{
  return mAssigned && supporter && mAssigned->isSameUser(SmartPtr<User>(supporter.get()));
}

bool Inquiry::isReservedFor(const SmartPtr<Supporter>& supporter) const
{
  return mReserver && supporter && mReserver->isSameUser(SmartPtr<User>(supporter.get()));
}

bool Inquiry::isReservedFor(const UserIdentity& identity) const { return mReserver && mReserver->isSameUser(identity); }

bool Inquiry::isReservedFor(const std::string& accountName) const
{
  return mReserver && mReserver->isSameUser(accountName);
}

bool Inquiry::lostAssignedSupporter() const
{
  return !mAssigned && mReserver && mReserver->isSameUser(mLastAssigned);
}

}  // namespace application::dm
