#include "domainmodel/session/AccessControlService.h"

#include "domainmodel/inquiry/ClientInInquiryDescription.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/user/LastingUserDescription.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"
#include "delegate/ReceiverWatch.h"
#include "service/DO_Repository.h"

#include <memory>

namespace application::dm {

namespace {

// Milliseconds from `since` to `now`, as the grant window counts them.
std::int64_t elapsedMs(const DateTime& since, const DateTime& now)
{
  return (now.seconds() - since.seconds()) * 1000 +
         (static_cast<std::int64_t>(now.milliseconds()) - static_cast<std::int64_t>(since.milliseconds()));
}

}  // namespace

AccessControlService::AccessControlService() = default;

AccessControlService::~AccessControlService()
{
  disconnect_all();
  m_shutdownBegun = true;
}

void AccessControlService::onCreationDone()
{
  DomainObjectTraits<LocalObject>::onCreationDone();
  m_creationDone = true;
}

void AccessControlService::onShutdownBegin()
{
  disconnect_all();
  m_shutdownBegun = true;
  DomainObjectTraits<LocalObject>::onShutdownBegin();
}

void AccessControlService::set(const SmartPtr<Supporter>& supporter) { m_supporter = supporter; }

void AccessControlService::set(const SmartPtr<Inquiry>& inquiry)
{
  exchangeAndSubscribeDO(inquiry, &m_inquiry, this, &AccessControlService::onInquiryChanged);
}

void AccessControlService::set(const SmartPtr<RemoteAccessConfigurationValue>& configuration)
{
  m_configuration = configuration;
}

void AccessControlService::requestAccessGranting(const DescriptionPtr& user, const Granted& result,
                                                 const Failure& error)
{
  if (isMyself(user) || hasAccessGranted(user)) return signalizeAccessConfirmedWoRequesting(result);
  if (wasUserGrantedBeforeJoinSession(user)) {
    grantAccess(user);
    return signalizeAccessConfirmedWoRequesting(result);
  }
  if (!needAskUserForSupportPermission(user)) {
    grantAccess(user);
    return signalizeAccessConfirmedWoRequesting(result);
  }
  service::DO_Repository* facade = repository();
  if (!facade) {
    if (error) error(hx::sl_ObjectIsFinishing);
    return;
  }
  const SmartPtr<AccessControlService> self(this);
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(static_cast<hx::delegate::CallBack*>(this), this);
  facade->findUser(
      user ? user->userIdentity() : UserIdentity(),
      [self, watch, result, error](const SmartPtr<User>& found) {
        if (watch->isLive()) self->askUserForPermission(found, result, error);
      },
      error);
}

void AccessControlService::askUserForPermission(const SmartPtr<User>& user, const Granted& result,
                                                const Failure& error)
{
  if (!user) {
    if (error) error(hx::sl_ObjectWasRemoved);
    return;
  }
  const SmartPtr<AccessControlService> self(this);
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(static_cast<hx::delegate::CallBack*>(this), this);
  const UserIdentity identity = user->userIdentity();
  const boost::function<void()> agreed = [self, watch, identity, result] {
    if (watch->isLive()) self->onLoggedOnUserAccessAnswer(identity, result);
  };
  const UserIdentity requester(m_supporter ? m_supporter->getAddr() : std::string());
  if (user->isLoggedOnUser()) {
    user->invokeSubscribe("askForAllowRemoteSupport", &LoggedOnUser::askForAllowRemoteSupport, requester, agreed,
                          error);
  } else if (user->isSupporter()) {
    user->invokeSubscribe("askForAllowRemoteSupport", &Supporter::askForAllowRemoteSupport, requester, agreed,
                          error);
  } else if (user->isConsole()) {
    recordGrant(identity);
    grantAccess(findDescriptionOf(identity));
    signalizeAccessConfirmedWoRequesting(result);
  } else if (error) {
    // Nobody could answer: the request must not hang.
    error(hx::sl_WrongType);
  }
}

void AccessControlService::onLoggedOnUserAccessAnswer(const UserIdentity& identity, const Granted& result)
{
  recordGrant(identity);
  grantAccess(findDescriptionOf(identity));
  signalizeAccessConfirmedW_Requesting(result);
}

void AccessControlService::grantAccess(const UserIdentity& identity)
{
  recordGrant(identity);
  grantAccess(findDescriptionOf(identity));
}

void AccessControlService::recordGrant(const UserIdentity& identity)
{
  m_grantedUsers.insert(identity);
  m_revokedUsers.erase(identity);
}

void AccessControlService::grantAccess(const DescriptionPtr& user)
{
  if (!user) return;
  const auto found = m_userAccess.find(user->uuid());
  if (found == m_userAccess.end()) return;
  found->second.m_accessGranted = true;
  found->second.m_needAskUserForSupportPermission =
      m_configuration && m_configuration->askForSupportPermissionByGuest();
}

void AccessControlService::revokeAccessOf(const UserIdentity& identity)
{
  m_grantedUsers.erase(identity);
  m_revokedUsers.insert(identity);
  const DescriptionPtr user = findDescriptionOf(identity);
  if (!user) return;
  const auto found = m_userAccess.find(user->uuid());
  if (found == m_userAccess.end()) return;
  found->second.m_accessGranted = false;
  found->second.m_needAskUserForSupportPermission = true;
}

bool AccessControlService::isMyself(const DescriptionPtr& user) const
{
  return user && m_supporter && std::string(user->userIdentity()) == m_supporter->getAddr();
}

const AccessControlService::UserAccess* AccessControlService::entryOf(const DescriptionPtr& user) const
{
  if (!user) return nullptr;
  const auto found = m_userAccess.find(user->uuid());
  return found == m_userAccess.end() ? nullptr : &found->second;
}

bool AccessControlService::hasAccessGranted(const DescriptionPtr& user) const
{
  const UserAccess* entry = entryOf(user);
  if (!entry || !entry->m_accessGranted) return false;
  if (!entry->m_userUnavailable) return true;
  return elapsedMs(entry->m_unavailableSince, DateTime::Current()) <= static_cast<std::int64_t>(m_grantValidityMs);
}

bool AccessControlService::needAskUserForSupportPermission(const DescriptionPtr& user) const
{
  const UserAccess* entry = entryOf(user);
  return !entry || entry->m_needAskUserForSupportPermission;
}

bool AccessControlService::wasUserGrantedBeforeJoinSession(const DescriptionPtr& user) const
{
  if (!user) return false;
  const std::string identity = user->userIdentity();
  if (m_grantedUsers.count(identity) != 0) return true;
  return m_grantedToEverybody && m_revokedUsers.count(identity) == 0;
}

bool AccessControlService::hasAccessGranted(const UserIdentity& identity) const
{
  return hasAccessGranted(findDescriptionOf(identity));
}

bool AccessControlService::needAskUserForSupportPermission(const UserIdentity& identity) const
{
  return needAskUserForSupportPermission(findDescriptionOf(identity));
}

AccessControlService::UserAccess AccessControlService::findUserAccessOf(const UserIdentity& identity) const
{
  if (std::string(identity).empty()) return UserAccess();
  const UserAccess* entry = entryOf(findDescriptionOf(identity));
  return entry ? *entry : UserAccess();
}

AccessControlService::DescriptionPtr AccessControlService::findDescriptionOf(const UserIdentity& identity) const
{
  if (!m_inquiry) return DescriptionPtr();
  for (const auto& client : m_inquiry->clientsWithinInquiry())
    if (client && std::string(client->userIdentity()) == std::string(identity)) return client->lastingUserDescription();
  return DescriptionPtr();
}

void AccessControlService::onInquiryChanged()
{
  if (!m_creationDone || m_shutdownBegun || !m_inquiry) return;
  syncLocalUserModel();
  updateAccessRights();
}

void AccessControlService::syncLocalUserModel()
{
  for (const auto& client : m_inquiry->getClients()) {
    if (!client) continue;
    const std::string uuid = client->uuid();
    if (!client->isWithinInquiry()) {
      m_userAccess.erase(uuid);
      continue;
    }
    if (m_userAccess.count(uuid) != 0) continue;
    UserAccess entry;
    entry.m_user = client->lastingUserDescription();
    entry.m_needAskUserForSupportPermission = m_configuration && m_configuration->askForSupportPermissionByGuest();
    m_userAccess.emplace(uuid, entry);
  }
}

void AccessControlService::updateAccessRights()
{
  for (const auto& client : m_inquiry->getClients()) {
    if (!client) continue;
    const auto found = m_userAccess.find(client->uuid());
    if (found == m_userAccess.end()) continue;
    UserAccess& entry = found->second;
    if (m_inquiry->isAvailable(client)) {
      entry.m_userUnavailable = false;
    } else if (!entry.m_userUnavailable) {
      // The window runs from the moment the participant went away; later
      // changes of the inquiry must not push it on.
      entry.m_userUnavailable = true;
      entry.m_unavailableSince = DateTime::Current();
    }
  }
}

void AccessControlService::signalizeAccessConfirmedWoRequesting(const Granted& result)
{
  if (result) result(false);
}

void AccessControlService::signalizeAccessConfirmedW_Requesting(const Granted& result)
{
  if (result) result(true);
}

}  // namespace application::dm
