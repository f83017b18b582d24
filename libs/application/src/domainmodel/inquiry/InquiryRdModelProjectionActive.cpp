#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"

#include "delegate/ReceiverWatch.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryClientInformation.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/Supporter.h"
#include "service/DO_Repository.h"

#include <memory>

namespace application::dm {

namespace {

using Success = service::DO_Repository::Success;
using Failure = service::DO_Repository::Failure;

// The two callbacks of one find. The found object, taken as a T, goes to
// `found`; a failure, or an object of another class, to `failed`. Either
// runs only while the model still listens and `current` holds, so that an
// answer overtaken by a later change of the inquiry is dropped.
template <class T>
std::pair<Success, Failure> guarded(InquiryRdModelProjectionActive* model, const boost::function<bool()>& current,
                                    const boost::function<void(const SmartPtr<T>&)>& found,
                                    const boost::function<void()>& failed)
{
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(model, model);
  const Success success = [watch, current, found, failed](const SmartPtr<DomainObject>& object) {
    if (!watch->isLive() || !current()) return;
    const SmartPtr<T> typed(dynamic_cast<T*>(object.get()));
    if (typed)
      found(typed);
    else
      failed();
  };
  const Failure failure = [watch, current, failed](hx::ErrorID) {
    if (watch->isLive() && current()) failed();
  };
  return {success, failure};
}

SmartPtr<Supporter> asSupporter(const SmartPtr<User>& user) { return SmartPtr<Supporter>(dynamic_cast<Supporter*>(user.get())); }

}  // namespace

InquiryRdModelProjectionActive::InquiryRdModelProjectionActive() = default;

InquiryRdModelProjectionActive::~InquiryRdModelProjectionActive() { disconnect_all(); }

void InquiryRdModelProjectionActive::onCreationDone()
{
  InquiryRdModelProjection::onCreationDone();
  if (service::DO_Repository* facade = repository())
    mLogService = facade->createLocalSingleton<LogEventToChatService>(LogEventToChatService::ChatPair(mHistory, mChat));
}

void InquiryRdModelProjectionActive::notifyChange()
{
  mInquiryModelChanged(SmartPtr<InquiryRdModelProjection>(this));
  InquiryRdModelProjection::notifyChange();
}

// ---- configuration ------------------------------------------------------

void InquiryRdModelProjectionActive::set(const SmartPtr<Inquiry>& inquiry)
{
  if (mInquiry == inquiry) return;
  if (mInquiry) mInquiry->changeSignal().disconnect(this);
  mInquiry = inquiry;
  if (!mInquiry) return;
  mInquiry->changeSignal().connect(this, &InquiryRdModelProjectionActive::onInquiryChange, getThreadInfo());
  // The first update runs at once, before the factory binds the rest.
  onInquiryChange();
  mInquiry->changeSignal().connect(this, &InquiryRdModelProjectionActive::notifyChange, getThreadInfo());
  mInquiry->notifyChange();
}

void InquiryRdModelProjectionActive::set(const ChatPair& chatAndHistory)
{
  exchangeAndSubscribeDO(chatAndHistory.first, &mChat, this, &InquiryRdModelProjectionActive::onChatChange);
  exchangeAndSubscribeDO(chatAndHistory.second, &mHistory, this, &InquiryRdModelProjectionActive::onHistoryChange);
}

void InquiryRdModelProjectionActive::set(const SmartPtr<LoggedOnUser>& client)
{
  exchangeAndSubscribeDO(client, &mAssignedClient, this, &InquiryRdModelProjectionActive::onClientChange);
}

void InquiryRdModelProjectionActive::set(const SmartPtr<Supporter>& supporter)
{
  exchangeAndSubscribeDO(supporter, &mAssignedSupporter, this, &InquiryRdModelProjectionActive::onSupporterChange);
  setDO(supporter, &mLastAssignedSupporter, this, &InquiryRdModelProjectionActive::onDummyChanger);
}

void InquiryRdModelProjectionActive::set(const SmartPtr<Session>& session)
{
  exchangeAndSubscribeDO(session, &mAssignedSession, this, &InquiryRdModelProjectionActive::onSessionChange);
}

void InquiryRdModelProjectionActive::set(const SmartPtr<InquiryDescription>& description)
{
  exchangeAndSubscribeDO(description, &mDescription, this, &InquiryRdModelProjectionActive::notifyChange);
}

void InquiryRdModelProjectionActive::set(const SmartPtr<Chat>& supportNotes)
{
  exchangeAndSubscribeDO(supportNotes, &mSupportNotes, this, &InquiryRdModelProjectionActive::onSupportNotesChange);
}

// ---- following the inquiry ----------------------------------------------

bool InquiryRdModelProjectionActive::stillNames(Named what, const std::string& wanted) const
{
  if (!mInquiry) return false;
  switch (what) {
    case Named::AssignedSupporter:
      return mInquiry->isAssigned() && mInquiry->assignedSupporter()->userIdentity() == wanted;
    case Named::LastAssignedSupporter:
      return mInquiry->hasLastAssignedSupporter() && mInquiry->lastAssignedSupporter()->userIdentity() == wanted;
    case Named::Client:
      return mInquiry->assignedClient() == wanted;
    case Named::Session:
      return mInquiry->assignedSession() == wanted;
    case Named::Description:
      return mInquiry->descriptionIdentity() == wanted;
  }
  return false;
}

void InquiryRdModelProjectionActive::onInquiryChange()
{
  if (!mInquiry) return;
  followSupporter();
  followLastSupporter();
  followClient();
  followSession();
  followDescription();
  if (copyValues()) notifyChange();
}

void InquiryRdModelProjectionActive::followSupporter()
{
  const auto handler = &InquiryRdModelProjectionActive::onSupporterChange;
  if (!mInquiry->isAssigned()) return exchangeAndSubscribeDO(SmartPtr<Supporter>(), &mAssignedSupporter, this, handler);
  const std::string wanted = mInquiry->assignedSupporter()->userIdentity();
  if (mAssignedSupporter && mAssignedSupporter->userIdentity() == wanted) return;
  service::DO_Repository* facade = repository();
  if (!facade) return;
  const auto callbacks = guarded<Supporter>(
      this, [this, wanted] { return stillNames(Named::AssignedSupporter, wanted); },
      [this, handler](const SmartPtr<Supporter>& found) { exchangeAndSubscribeDO(found, &mAssignedSupporter, this, handler); },
      [this, handler] { exchangeAndSubscribeDO(SmartPtr<Supporter>(), &mAssignedSupporter, this, handler); });
  facade->findDistributed(wanted, callbacks.first, callbacks.second);
}

void InquiryRdModelProjectionActive::followLastSupporter()
{
  if (!mInquiry->hasLastAssignedSupporter()) return;
  const std::string wanted = mInquiry->lastAssignedSupporter()->userIdentity();
  if (mLastAssignedSupporter && mLastAssignedSupporter->userIdentity() == wanted) return;
  service::DO_Repository* facade = repository();
  if (!facade) return;
  const auto handler = &InquiryRdModelProjectionActive::onDummyChanger;
  const auto callbacks = guarded<Supporter>(
      this, [this, wanted] { return stillNames(Named::LastAssignedSupporter, wanted); },
      [this, handler](const SmartPtr<Supporter>& found) { setDO(found, &mLastAssignedSupporter, this, handler); },
      [this, handler] { clearDO(&mLastAssignedSupporter, this, handler); });
  facade->findDistributed(wanted, callbacks.first, callbacks.second);
}

void InquiryRdModelProjectionActive::followClient()
{
  const auto handler = &InquiryRdModelProjectionActive::onClientChange;
  const std::string wanted = mInquiry->assignedClient();
  if (wanted.empty()) return exchangeAndSubscribeDO(SmartPtr<LoggedOnUser>(), &mAssignedClient, this, handler);
  if (mAssignedClient && mAssignedClient->userIdentity() == wanted) return;
  service::DO_Repository* facade = repository();
  if (!facade) return;
  const auto callbacks = guarded<LoggedOnUser>(
      this, [this, wanted] { return stillNames(Named::Client, wanted); },
      [this, handler](const SmartPtr<LoggedOnUser>& found) { exchangeAndSubscribeDO(found, &mAssignedClient, this, handler); },
      [this, handler] { exchangeAndSubscribeDO(SmartPtr<LoggedOnUser>(), &mAssignedClient, this, handler); });
  facade->findDistributed(wanted, callbacks.first, callbacks.second);
}

void InquiryRdModelProjectionActive::followSession()
{
  const auto handler = &InquiryRdModelProjectionActive::onSessionChange;
  const std::string wanted = mInquiry->assignedSession();
  if (wanted.empty()) return exchangeAndSubscribeDO(SmartPtr<Session>(), &mAssignedSession, this, handler);
  if (mAssignedSession && mAssignedSession->getAddr() == wanted) return;
  service::DO_Repository* facade = repository();
  if (!facade) return;
  const auto callbacks = guarded<Session>(
      this, [this, wanted] { return stillNames(Named::Session, wanted); },
      [this, handler](const SmartPtr<Session>& found) { exchangeAndSubscribeDO(found, &mAssignedSession, this, handler); },
      [this, handler] { exchangeAndSubscribeDO(SmartPtr<Session>(), &mAssignedSession, this, handler); });
  const Success found = callbacks.first;
  facade->findSessionByInquiry(
      mInquiry, [found](const SmartPtr<Session>& session) { found(SmartPtr<DomainObject>(session.get())); },
      callbacks.second);
}

void InquiryRdModelProjectionActive::followDescription()
{
  const auto handler = &InquiryRdModelProjectionActive::notifyChange;
  const std::string wanted = mInquiry->descriptionIdentity();
  if (wanted.empty()) return exchangeAndSubscribeDO(SmartPtr<InquiryDescription>(), &mDescription, this, handler);
  if (mDescription && mDescription->getIdentity() == wanted) return;
  service::DO_Repository* facade = repository();
  if (!facade) return;
  const auto callbacks = guarded<InquiryDescription>(
      this, [this, wanted] { return stillNames(Named::Description, wanted); },
      [this, handler](const SmartPtr<InquiryDescription>& found) { exchangeAndSubscribeDO(found, &mDescription, this, handler); },
      [this, handler] { exchangeAndSubscribeDO(SmartPtr<InquiryDescription>(), &mDescription, this, handler); });
  facade->findOnServer(Identity(wanted), callbacks.first, callbacks.second);
}

bool InquiryRdModelProjectionActive::copyValues()
{
  bool changed = false;
  const auto copy = [&changed](auto& field, const auto& value) {
    if (field != value) changed = true;
    field = value;
  };
  copy(mCreationTime, mInquiry->creationTime());
  copy(mDescriptionText, mDescription ? mDescription->description() : std::string());
  copy(mDescriptionTitle, mInquiry->descriptionTitle());
  if (const Inquiry::ClientInformationPtr information = mInquiry->clientInformation()) {
    copy(mClientName, information->name());
    copy(mClientPhone, information->phone());
    copy(mClientId, information->clientId());
    copy(mClientCompanyName, information->companyName());
  } else {
    for (std::string* field : {&mClientName, &mClientPhone, &mClientId, &mClientCompanyName})
      copy(*field, std::string());
  }
  copy(mReasonOfCreation, mInquiry->reasonOfCreation());
  copy(mLastSessionEndTime, mInquiry->lastAssignedSessionTime());
  copy(mExplicitState, static_cast<std::int32_t>(mInquiry->explicitState()));
  return changed;
}

// ---- the bound objects' changes -----------------------------------------

void InquiryRdModelProjectionActive::onSupporterChange()
{
  mSupporterChanged(mAssignedSupporter);
  notifyChange();
}

void InquiryRdModelProjectionActive::onClientChange()
{
  mClientChanged(mAssignedClient);
  notifyChange();
}

void InquiryRdModelProjectionActive::onSessionChange()
{
  mSessionChanged(mAssignedSession);
  const auto handler = &InquiryRdModelProjectionActive::onDummyChanger;
  service::DO_Repository* facade = repository();
  if (mAssignedSession && !isFinished() && !isErased() && facade) {
    // The answer belongs to the session that asked; a later session asks
    // again.
    const SmartPtr<Session> asking = mAssignedSession;
    const auto callbacks = guarded<Chat>(
        this, [this, asking] { return mAssignedSession == asking; },
        [this, handler](const SmartPtr<Chat>& found) { setDO(found, &mSessionChat, this, handler); },
        [this, handler] { clearDO(&mSessionChat, this, handler); });
    facade->findChat(Identity(mAssignedSession->sessionChatIdentity()), callbacks.first, callbacks.second);
  } else {
    clearDO(&mSessionChat, this, handler);
  }
  notifyChange();
}

void InquiryRdModelProjectionActive::onChatChange() { mChatChanged(mChat); }

void InquiryRdModelProjectionActive::onHistoryChange() { mHistoryChanged(mHistory); }

void InquiryRdModelProjectionActive::onSupportNotesChange()
{
  mNotesChanged(mSupportNotes);
  notifyChange();
}

// ---- the values -----------------------------------------------------------

InquiryIdentity InquiryRdModelProjectionActive::identity() const
{
  return mInquiry ? InquiryIdentity(mInquiry->getIdentity()) : InquiryIdentity();
}

std::uint32_t InquiryRdModelProjectionActive::inquiryId() const { return mInquiry ? mInquiry->id() : 0; }

bool InquiryRdModelProjectionActive::reasonOfCreationIsAnSupportCase() const
{
  return Inquiry::reasonOfCreationIsAnSupportCase(mReasonOfCreation);
}

bool InquiryRdModelProjectionActive::reasonOfCreationIsA_Session() const
{
  return Inquiry::reasonOfCreationIsA_Session(mReasonOfCreation);
}

bool InquiryRdModelProjectionActive::reasonOfCreationIsA_SupportCaseByClient() const
{
  return Inquiry::reasonOfCreationIsA_SupportCaseByClient(mReasonOfCreation);
}

bool InquiryRdModelProjectionActive::inquiryCanBeLookedAtByUser(const SmartPtr<User>& user) const
{
  if (!mInquiry || isErased()) return false;
  if (reasonOfCreationIsAnSupportCase()) return true;
  if (isReservedSupporter(asSupporter(user))) return true;
  return user && mInquiry->isClientOfInquiry(user);
}

bool InquiryRdModelProjectionActive::hasAssignedClient() const
{
  return mAssignedClient && mAssignedClient->withinInquiry();
}

UserIdentity InquiryRdModelProjectionActive::assignedClientIdentity() const
{
  return mInquiry ? mInquiry->assignedClient() : UserIdentity();
}

bool InquiryRdModelProjectionActive::isAssignedClient(const SmartPtr<LoggedOnUser>& user) const
{
  const UserIdentity client = assignedClientIdentity();
  return user && !client.empty() && client == user->userIdentity();
}

bool InquiryRdModelProjectionActive::isClientOfInquiry(const SmartPtr<User>& user) const
{
  return mInquiry && user && mInquiry->isClientOfInquiry(user);
}

bool InquiryRdModelProjectionActive::hasAssignedSupporter() const { return mInquiry && mInquiry->isAssigned(); }

std::string InquiryRdModelProjectionActive::assignedSupporterDisplayName() const
{
  return hasAssignedSupporter() ? mInquiry->assignedSupporter()->displayName() : std::string();
}

bool InquiryRdModelProjectionActive::isAssignedSupporter(const SmartPtr<Supporter>& supporter) const
{
  return mInquiry && supporter && mInquiry->isAssignedTo(supporter);
}

bool InquiryRdModelProjectionActive::isAssignedSupporterIdentity(const SmartPtr<Supporter>& supporter) const
{
  return hasAssignedSupporter() && supporter &&
         mInquiry->assignedSupporter()->userIdentity() == supporter->userIdentity();
}

bool InquiryRdModelProjectionActive::hasLastAssignedSupporter() const
{
  return mInquiry && mInquiry->hasLastAssignedSupporter();
}

bool InquiryRdModelProjectionActive::isReservedSupporter(const SmartPtr<Supporter>& supporter) const
{
  return mInquiry && supporter && mInquiry->isReservedFor(supporter);
}

std::string InquiryRdModelProjectionActive::displayNameOfReservedSupporter() const
{
  return isReserved() ? mInquiry->reserver()->displayName() : std::string();
}

std::string InquiryRdModelProjectionActive::accountNameOfReservedSupporter() const
{
  return isReserved() ? mInquiry->reserver()->accountName() : std::string();
}

SessionIdentity InquiryRdModelProjectionActive::assignedSessionIdentity() const
{
  return mInquiry ? mInquiry->assignedSession() : SessionIdentity();
}

Identity InquiryRdModelProjectionActive::assignedChatIdentity() const
{
  return mChat ? Identity(mChat->getIdentity()) : Identity();
}

Identity InquiryRdModelProjectionActive::assignedHistoryIdentity() const
{
  return mHistory ? Identity(mHistory->getIdentity()) : Identity();
}

Identity InquiryRdModelProjectionActive::supportNotesIdentity() const
{
  return mSupportNotes ? Identity(mSupportNotes->getIdentity()) : Identity();
}

ChatRecord InquiryRdModelProjectionActive::assignedChatRecords() const
{
  return mChat ? mChat->getChatRecord() : ChatRecord();
}

ChatRecord InquiryRdModelProjectionActive::assignedHistoryRecords() const
{
  return mHistory ? mHistory->getChatRecord() : ChatRecord();
}

ChatRecord InquiryRdModelProjectionActive::supportNotesRecords() const
{
  return mSupportNotes ? mSupportNotes->getChatRecord() : ChatRecord();
}

bool InquiryRdModelProjectionActive::isMySelfInteresstedInChat(const SmartPtr<User>& user) const
{
  if (isErased() || isFinished()) return false;
  if (mAssignedSession && mAssignedSession->isSessionParticipant(user)) return true;
  return isAssignedSupporter(asSupporter(user));
}

Identity InquiryRdModelProjectionActive::inquiryDescriptionIdentity() const
{
  return mInquiry ? Identity(mInquiry->descriptionIdentity()) : Identity();
}

std::string InquiryRdModelProjectionActive::descriptionContent() const
{
  return mDescription ? mDescription->description() : std::string();
}

CompanyAccountNameIdentity InquiryRdModelProjectionActive::companyNameIdentity() const
{
  return mInquiry ? mInquiry->companyNameIdentity() : CompanyAccountNameIdentity();
}

bool InquiryRdModelProjectionActive::isNew() const { return mInquiry && !mInquiry->wasOrIsAssigned(); }

bool InquiryRdModelProjectionActive::isReserved() const { return mInquiry && mInquiry->isReserved(); }

bool InquiryRdModelProjectionActive::lostAssignedSupporter() const
{
  return mInquiry && mInquiry->lostAssignedSupporter();
}

bool InquiryRdModelProjectionActive::isConnectedToServer() const { return mInquiry && mInquiry->isInSync(); }

}  // namespace application::dm
