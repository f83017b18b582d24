// The participants of an inquiry: attending, leaving, the client cache and
// the session password.
#include "domainmodel/inquiry/Inquiry.h"

#include "delegate/bind_w_args.h"
#include "domainmodel/inquiry/ComputerInquiries.h"
#include "domainmodel/user/OnOwnThread.h"
#include "domainmodel/user/User.h"
#include "log/FullLog.h"
#include "presentation/AsJsonString.h"
#include "presentation/JsonMessage.h"
#include "service/DO_Repository.h"
#include "threading/Post.h"

#include <exception>

namespace application::dm {

namespace {
const std::string& clientDescriptionPattern()
{
  static const std::string pattern = Inquiry::clientDescriptionKey("*");
  return pattern;
}

void postTo(const Inquiry& inquiry, const boost::function<void()>& report)
{
  const SmartPtr<hx::delegate::Foo_w_ArgsBase> call(hx::delegate::bind_w_args(report));
  if (const SmartPtr<hx::threading::ThreadInfo> thread = inquiry.getThreadInfo())
    hx::threading::post2thread(thread, call);
  else
    hx::threading::post2current(call);
}

// The last step of an attendance and of a leave: a supporter's is done; a
// client's goes on with `step` on the list of the client's computer, run on
// the inquiry's thread while the inquiry lives; the repository's error
// reaches `failure` unchanged.
void withComputerList(Inquiry& inquiry, const Inquiry::DescriptionPtr& description, const Inquiry::Done& success,
                      const Inquiry::Failure& failure,
                      const boost::function<void(const SmartPtr<ComputerInquiries>&)>& step)
{
  if (description->isSupporter()) {
    if (success) postTo(inquiry, success);
    return;
  }
  service::DO_Repository* facade = inquiry.repository();
  if (!facade) {
    if (failure) postTo(inquiry, [failure] { failure(hx::sl_ObjectIsFinishing); });
    return;
  }
  facade->findComputerInquiriesByComputerIdentity(description->computerIdentity(),
                                                  onOwnThread<SmartPtr<ComputerInquiries>>(&inquiry, step), failure);
}
}  // namespace

void Inquiry::postReport(const boost::function<void()>& report) { postTo(*this, report); }

void Inquiry::reportDoesNotExist(const Failure& failure)
{
  if (failure) postReport([failure] { failure(hx::hx_DoesNotExists); });
}

void Inquiry::notifySuccess(const TextResult& success)
{
  if (success) success(sl::JsonMessage().asCompactString());
}

void Inquiry::notifyFailure(const Failure& failure, hx::ErrorID error)
{
  if (failure) failure(error);
}

// ---- the client cache ---------------------------------------------------------

void Inquiry::updateClientCache()
{
  ClientInInquiryDescriptions clients;
  // One walk over the entries: no key list and no search for each text.
  for (const auto& [key, text] : keyValues()) {
    if (!hx::basic_service::EqualsWildcard(key, clientDescriptionPattern())) continue;
    DescriptionPtr description = ClientInInquiryDescription::toBeRead();
    // Another program's value that does not read stays out: every lookup
    // of the cache trusts its entries (and one not read has no lasting
    // description).
    if (!readValue(key, text, *description)) continue;
    clients.push_back(description);
  }
  mClients = clients;
  for (const auto& description : mClients)
    if (isAvailable(description)) description->setAvailable();
}

bool Inquiry::isAvailable(const DescriptionPtr& description) const
{
  return description && has(userIdentityKey(description->uuid()));
}

ClientInInquiryDescriptions Inquiry::clientsWithinInquiry() const
{
  ClientInInquiryDescriptions within;
  for (const auto& description : mClients)
    if (description->isWithinInquiry()) within.push_back(description);
  return within;
}

bool Inquiry::isClientOfInquiry(const SmartPtr<User>& user) const { return bool(clientsWithinInquiry().find(user)); }

bool Inquiry::isClientOfInquiry(const UserIdentity& identity) const
{
  return bool(clientsWithinInquiry().find(identity));
}

// ---- attending ------------------------------------------------------------------

void Inquiry::attendVeryFirstTime(const SmartPtr<User>& user, const Done& success, const Failure& failure)
{
  if (!user) return reportDoesNotExist(failure);
  DescriptionPtr description = mClients.find(user);
  if (!description) description = ClientInInquiryDescription::createByUser(user);
  description->joinReason(JoinByClientVeryFirstTime);
  description->leaveReason(UnknownLeaveReason);
  description->userIdentity(UserIdentity(user->getAddr()));
  description->initialJoinDateTime(currentServerTime());
  attend(description, success, failure);
}

void Inquiry::renewAttendance(const SmartPtr<User>& user, const Done& success, const Failure& failure)
{
  const DescriptionPtr description = user ? mClients.find(user) : DescriptionPtr();
  if (!description) return reportDoesNotExist(failure);
  description->joinReason(JoinByClientAgain);
  description->leaveReason(UnknownLeaveReason);
  description->userIdentity(UserIdentity(user->getAddr()));
  attend(description, success, failure);
}

void Inquiry::pauseAttendance(const SmartPtr<User>& user, LeaveInquiryReason reason, const Done& success,
                              const Failure& failure)
{
  const DescriptionPtr description = user ? mClients.find(user) : DescriptionPtr();
  if (!description) return reportDoesNotExist(failure);
  description->leaveReason(reason);
  attend(description, success, failure);
}

void Inquiry::attend(const DescriptionPtr& description, const Done& success, const Failure& failure)
{
  if (!description) return reportDoesNotExist(failure);
  updateUserDescription(description);
  updateUserIdentity(description);
  withComputerList(*this, description, success, failure,
                   [this, success, failure](const SmartPtr<ComputerInquiries>& list) {
                     addThisToComputerInquiries(list, success, failure);
                   });
}

void Inquiry::addThisToComputerInquiries(const SmartPtr<ComputerInquiries>& list, const Done& success,
                                         const Failure&)
{
  if (list) list->addInquiryPersistant(SmartPtr<Inquiry>(this));
  if (success) postReport(success);
}

// ---- leaving --------------------------------------------------------------------

void Inquiry::leaveByClientItself(const SmartPtr<User>& user, const Done& success, const Failure& failure)
{
  const DescriptionPtr description = user ? mClients.find(user) : DescriptionPtr();
  if (!description) return reportDoesNotExist(failure);
  description->leaveReason(LeavedByUser);
  leave(description, success, failure);
}

void Inquiry::kickedBySupporter(const DescriptionPtr& description, const Done& success, const Failure& failure)
{
  if (!description) return reportDoesNotExist(failure);
  description->leaveReason(KickedBySupporter);
  leave(description, success, failure);
}

void Inquiry::hasToLeaveBecauseOfConsole(const SmartPtr<User>& user, const Done& success, const Failure& failure)
{
  // By the exact identity text, not by the matching rule: only the entry
  // written at the user's present address leaves.
  const DescriptionPtr description = user ? mClients.find(user->userIdentity()) : DescriptionPtr();
  if (!description) return reportDoesNotExist(failure);
  description->leaveReason(SomebodyLoggedInLocally);
  leave(description, success, failure);
}

void Inquiry::leave(const DescriptionPtr& description, const Done& success, const Failure& failure)
{
  if (!description) return reportDoesNotExist(failure);
  updateUserDescription(description);
  withComputerList(*this, description, success, failure, [this, success](const SmartPtr<ComputerInquiries>& list) {
    removeThisFromComputerInquiries(list, success);
  });
}

void Inquiry::removeThisFromComputerInquiries(const SmartPtr<ComputerInquiries>& list, const Done& success)
{
  if (list) list->eraseFromList(InquiryIdentity(getIdentity()));
  if (success) postReport(success);
}

// ---- the participant keys -----------------------------------------------------

void Inquiry::updateUserDescription(const DescriptionPtr& description)
{
  if (!description) return;
  setPersistantKey(clientDescriptionKey(description->uuid()), sl::asJsonString(description));
}

void Inquiry::updateUserIdentity(const DescriptionPtr& description)
{
  if (!description) return;
  const std::string key = userIdentityKey(description->uuid());
  const std::string identity = description->userIdentity();
  if (!identity.empty())
    setExpiringKey(key, identity);
  else
    eraseKey(key);
  writeLastModified();
}

void Inquiry::eraseUserIdentity(const DescriptionPtr& description)
{
  if (!description) return;
  eraseKey(userIdentityKey(description->uuid()));
  writeLastModified();
}

std::string Inquiry::password() const { return get(cPasswordKey); }

void Inquiry::password(const std::string& text) { setPersistantKey(cPasswordKey, text); }

void Inquiry::findComputerInquiriesByUser(const SmartPtr<User>& user, const ComputerInquiriesFound& found,
                                          const Failure& failure)
{
  service::DO_Repository* facade = repository();
  if (!facade) {
    if (failure) postReport([failure] { failure(hx::sl_ObjectIsFinishing); });
    return;
  }
  // The list of the computer the user works on.
  if (!user) {
    if (failure) postReport([failure] { failure(hx::hx_WrongParameter); });
    return;
  }
  facade->findComputerInquiriesByComputerIdentity(user->computerIdentity(), found, failure);
}

}  // namespace application::dm
