#include "domainmodel/computer/Computer.h"

#include "delegate/bind_w_args.h"
#include "domainmodel/ServerKeys.h"
#include "domainmodel/product/ProductRole.h"
#include "domainmodel/user/ConsoleUser.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "presentation/JsonMessage.h"
#include "process/SecurityService.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "threading/Post.h"

#include <charconv>

namespace application::dm {

const char* const cAccessPassword = "pswd";
const char* const cRemoteAccessPolicyKey = "RemoteAccessPolicy";

namespace {

const char* const cUserEntryType = "TemporaryUserDescription";
const char* const cUpdateBehaviourKey = "UpdateBehaviour";
const char* const cCurrentVersionKey = "CurrentVersion";
const char* const cCurrentAvailableVersionKey = "CurrentAvailableVersion";
const char* const cInquiriesType = "Inquiries";
const char* const cLoggedOnUserType = "LoggedOnUser";
const char* const cConsoleUserType = "ConsoleUser";

std::string userEntryKey(const UUID& id)
{
  return ServerKeys::createKey(cUserEntryType, id);
}

// The stored texts come from any client of the store: a value that is not
// a description in the written form is no entry.
TemporaryUserDescription::Ptr readDescription(const std::string& text)
{
  {
    TemporaryUserDescription::Ptr description(new TemporaryUserDescription());
    if (description->readWrittenForm(text)) return description;
  }
  try {
    sl::JsonMessage message;
    message.reset(text);
    TemporaryUserDescription::Ptr description(new TemporaryUserDescription());
    description->deserialize(message);
    return description;
  } catch (...) {
    return TemporaryUserDescription::Ptr();
  }
}

}  // namespace

Computer::~Computer()
{
  disconnect_all();
  mComputerChanged.disconnect_all();
}

void Computer::onCreationDone()
{
  ServerDO::onCreationDone();
}

void Computer::onShutdownBegin()
{
  disconnect_all();
  mComputerChanged.disconnect_all();
  ServerDO::onShutdownBegin();
}

void Computer::notifyChange()
{
  ServerDO::notifyChange();
  if (mComputerChanged.GetNumberConnectedSlots() == 0) return;
  hx::threading::post2current(
      SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(this, &Computer::emitChanged, nullptr, nullptr)));
}

void Computer::emitChanged()
{
  mComputerChanged(SmartPtr<Computer>(this));
}

void Computer::signOn(const SmartPtr<LoggedOnUser>& user)
{
  signOnIn(mLoggedOnUser, SmartPtr<User>(user));
}

void Computer::signOn(const SmartPtr<ConsoleUser>& user)
{
  signOnIn(mConsoleUser, SmartPtr<User>(user));
}

void Computer::signOff(const SmartPtr<LoggedOnUser>& user)
{
  signOffIn(mLoggedOnUser, SmartPtr<User>(user));
}

void Computer::signOff(const SmartPtr<ConsoleUser>& user)
{
  signOffIn(mConsoleUser, SmartPtr<User>(user));
}

void Computer::signOff(const std::string& key)
{
  eraseKey(key);
}

void Computer::signOnIn(Slot& slot, const SmartPtr<User>& user)
{
  if (!user || !serviceRepository()) return;
  if (slot.user.get() != user.get()) {
    slot.entryId = boost::shared_ptr<UUID>(new UUID());
    slot.user = user;
  }
  tirem::COMPONENT_ROLE role = tirem::roleUndefined;
  if (repository()) {
    if (const SmartPtr<ProductRole> product = repository()->findLocal<ProductRole>()) role = product->role();
  }
  const TemporaryUserDescription::Ptr description = TemporaryUserDescription::create(*serviceRepository(), user, role);
  sl::JsonMessage message;
  description->serialize(message);
  setExpiringKey(userEntryKey(*slot.entryId), message.asCompactString());
}

void Computer::signOffIn(Slot& slot, const SmartPtr<User>& user)
{
  if (!slot.user || slot.user.get() != user.get()) return;
  eraseKey(userEntryKey(*slot.entryId));
  slot.entryId.reset();
  slot.user.reset();
}

Computer::Descriptions Computer::allUserDescriptions() const
{
  // One walk over the entries, which come in key order: each found one goes
  // to the end of the result without a search there or in the store.
  Descriptions found;
  for (const auto& [key, text] : keyValues()) {
    if (ServerKeys::partFromKey(key, 0) != cUserEntryType) continue;
    if (TemporaryUserDescription::Ptr description = readDescription(text))
      found.emplace_hint(found.end(), key, std::move(description));
  }
  return found;
}

TemporaryUserDescription::Ptr Computer::tryRetrieveUserDescription(const std::string& key) const
{
  if (ServerKeys::partFromKey(key, 0) != cUserEntryType) return TemporaryUserDescription::Ptr();
  // A missing key reads as the empty text, which is no description either.
  return readDescription(get(key));
}

template <class P>
TemporaryUserDescription::Ptr Computer::first(const P& accepts) const
{
  for (const auto& [key, description] : allUserDescriptions())
    if (accepts(*description)) return description;
  return TemporaryUserDescription::Ptr();
}

std::deque<Identity> Computer::usersIdentitiesOfType(const std::string& type) const
{
  std::deque<Identity> identities;
  for (const auto& [key, description] : allUserDescriptions())
    if (description->userType() == type) identities.emplace_back(description->userIdentity());
  return identities;
}

std::deque<Identity> Computer::loggedOnUsersIdentities() const
{
  return usersIdentitiesOfType(cLoggedOnUserType);
}

std::deque<Identity> Computer::consoleUserIdentities() const
{
  return usersIdentitiesOfType(cConsoleUserType);
}

std::deque<Identity> Computer::allUsersIdentities() const
{
  std::deque<Identity> identities = loggedOnUsersIdentities();
  for (Identity& identity : consoleUserIdentities()) identities.push_back(std::move(identity));
  return identities;
}

UserIdentity Computer::findByType(const std::string& type, UAC_Level_State level) const
{
  const auto found = first([&](const TemporaryUserDescription& d) {
    return d.userType() == type && d.levelableState() == level;
  });
  return found ? found->userIdentity() : UserIdentity();
}

UserIdentity Computer::findByType(const std::string& type) const
{
  const auto found = first([&](const TemporaryUserDescription& d) { return d.userType() == type; });
  return found ? found->userIdentity() : UserIdentity();
}

ConsoleUserIdentity Computer::consoleUserIdentity() const
{
  // One reading of the entries for all three preferences.
  TemporaryUserDescription::Ptr system, admin, any;
  for (const auto& [key, description] : allUserDescriptions()) {
    if (description->userType() != cConsoleUserType) continue;
    if (!any) any = description;
    if (!admin && description->levelableState() == AdminRights_Active) admin = description;
    if (description->levelableState() == SystemRights_Active) {
      system = description;
      break;
    }
  }
  const TemporaryUserDescription::Ptr chosen = system ? system : admin ? admin : any;
  return chosen ? ConsoleUserIdentity(chosen->userIdentity()) : ConsoleUserIdentity();
}

UserIdentity Computer::findIndentityByLogon(const std::string& logon) const
{
  const auto found = first([&](const TemporaryUserDescription& d) {
    return d.userType() == cLoggedOnUserType && d.logonName() == logon;
  });
  return found ? found->userIdentity() : UserIdentity();
}

LoggedOnUserIdentity Computer::loggedOnUserOfWindowsSession(std::int32_t session) const
{
  const auto found = first([&](const TemporaryUserDescription& d) {
    return d.windowsSessionId() == session && d.levelableState() != SystemRights_Active &&
           d.userType() == cLoggedOnUserType;
  });
  return found ? LoggedOnUserIdentity(found->userIdentity()) : LoggedOnUserIdentity();
}

UserIdentity Computer::userWithSystemRightsOfWindowsSession(std::int32_t session) const
{
  const auto found = first([&](const TemporaryUserDescription& d) {
    return d.windowsSessionId() == session && d.levelableState() == SystemRights_Active;
  });
  return found ? found->userIdentity() : UserIdentity();
}

UserIdentity Computer::userWithSystemRightsOfComputer() const
{
  const auto found =
      first([](const TemporaryUserDescription& d) { return d.levelableState() == SystemRights_Active; });
  return found ? found->userIdentity() : UserIdentity();
}

bool Computer::isRemoteHost() const
{
  return static_cast<bool>(
      first([](const TemporaryUserDescription& d) { return d.componentRole() == tirem::remoteHost; }));
}

bool Computer::isRemoteHostOnline() const
{
  return isRemoteHost() && !allUsersIdentities().empty();
}

void Computer::accessPassword(const std::string& password)
{
  // The service's operations keep no state; it is asked for by name as
  // every other service is, and a registry without it changes nothing.
  ::service::ServiceRepository* services = serviceRepository();
  if (!services || !services->instance(::service::SecurityService::cServiceName)) return;
  const HashAndSalt stored = ::service::SecurityService::encryptPswd(password);
  sl::JsonMessage message;
  sl::detail::writeWith(sl::RpcProperty<HashAndSalt>::getStaticTypeInfo(), message, &stored);
  setPersistantKey(cAccessPassword, message.asCompactString());
}

Computer::HashAndSalt Computer::accessPassword() const
{
  HashAndSalt stored;
  if (get(cAccessPassword).empty()) return stored;
  getAsValue(stored, cAccessPassword);
  return stored;
}

bool Computer::isCorrectPassword(const std::string& password) const
{
  const HashAndSalt stored = accessPassword();
  if (stored.first.empty()) return false;
  return ::service::SecurityService::verifyPswd(stored, password);
}

bool Computer::isCorrectPassword(const HashAndSalt& candidate) const
{
  const HashAndSalt stored = accessPassword();
  return !stored.first.empty() && candidate == stored;
}

void Computer::setRemoteAccessPolicy(RemoteAccessPolicy policy)
{
  setPersistantKey(cRemoteAccessPolicyKey, std::to_string(static_cast<std::uint32_t>(policy)));
}

Computer::RemoteAccessPolicy Computer::getRemoteAccessPolicy() const
{
  // An empty value reads as 0, allowed, like a missing one.
  const std::string text = get(cRemoteAccessPolicyKey);
  if (text.empty() || !isRemoteHost() || allUsersIdentities().empty()) return RemoteAccessAllowed;
  std::uint32_t value = RemoteAccessAllowed;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return static_cast<RemoteAccessPolicy>(value);
}

std::string Computer::currentVersion() const
{
  return get(cCurrentVersionKey);
}

void Computer::currentVersion(const std::string& version)
{
  setPersistantKey(cCurrentVersionKey, version);
}

std::string Computer::currentAvailableVersion() const
{
  return get(cCurrentAvailableVersionKey);
}

void Computer::currentAvailableVersion(const std::string& version)
{
  setPersistantKey(cCurrentAvailableVersionKey, version);
}

Computer::ActionOnVersionIsAvailable Computer::updateBehaviour() const
{
  const std::string text = get(cUpdateBehaviourKey);
  if (text.empty()) return NoAutomaticUpdate;
  std::int32_t value = NoAutomaticUpdate;
  getAsValue(value, cUpdateBehaviourKey);
  return static_cast<ActionOnVersionIsAvailable>(value);
}

void Computer::updateBehaviour(ActionOnVersionIsAvailable action)
{
  const std::int32_t value = action;
  sl::JsonMessage message;
  sl::detail::writeWith(sl::RpcProperty<std::int32_t>::getStaticTypeInfo(), message, &value);
  setPersistantKey(cUpdateBehaviourKey, message.asCompactString());
}

Identity Computer::computerInquriesIdentity() const
{
  return Identity(Identity::createIdentifier(cInquiriesType, Identity(getIdentity()).name()));
}

}  // namespace application::dm
