#include "domainmodel/inquiry/InquiriesAndArchiveUpdaterService.h"

#include "delegate/Signal.h"
#include "domainmodel/SyncDO_Callbacks.h"
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/inquiry/CreateAndAddInquiryBySupporterService.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/user/Supporter.h"
#include "rpc/RpcService.h"
#include "service/DO_Repository.h"
#include "service/DistributedDO_Repository.h"
#include "service/ServiceRepository.h"
#include "threading/ThreadInfo.h"

namespace application::dm {

namespace {
using Service = InquiriesAndArchiveUpdaterService;

SmartPtr<Inquiry> asInquiry(const SmartPtr<DomainObject>& object)
{
  return SmartPtr<Inquiry>(dynamic_cast<Inquiry*>(object.get()));
}

SmartPtr<Supporter> asSupporter(const SmartPtr<DomainObject>& object)
{
  return SmartPtr<Supporter>(dynamic_cast<Supporter*>(object.get()));
}

// Answers every open unit of the join, so that it lets go of itself; its
// own functions are cut already, so nobody hears of it.
void settle(const SmartPtr<SyncDO_Callbacks>& join)
{
  while (join->pendingSuccess() != 0 || join->pendingError() != 0) join->onSuccess();
  join->onVerifyState();
}
}  // namespace

InquiriesAndArchiveUpdaterService::InquiriesAndArchiveUpdaterService() : mActiveInquiries(new ObjectList) {}

InquiriesAndArchiveUpdaterService::~InquiriesAndArchiveUpdaterService() { disconnect_all(); }

void InquiriesAndArchiveUpdaterService::onCreationDone()
{
  mSelf = SmartPtr<Service>(this);
  const SmartPtr<hx::threading::ThreadInfo> thread = hx::threading::currentThreadInfo();
  if (repository()) repository()->shutdownEvent.connect(this, &Service::onShutdownBegin, thread);
  const Join gathering = makeJoin(&Service::onAllObjsFound, &Service::onResult);
  using ListSignal = hx::delegate::signal<void(const List&)>;
  const SyncDO_Callbacks::ListCallback inquiriesFound =
      gathering->bindDOsSuccessOnly(hx::delegate::ABind0<ListSignal>(hx::delegate::bind(this, &Service::setActiveInquiries, thread)));
  const SyncDO_Callbacks::ListCallback supportersFound = gathering->bindDOsSuccessOnly(
      hx::delegate::ABind0<ListSignal>(hx::delegate::bind(this, &Service::setAvailableSupporter, thread)));
  const std::deque<Identity> listed = mInquiries ? mInquiries->inquiryTreatments() : std::deque<Identity>();
  const std::deque<Identity> available =
      mCompanyAccount ? mCompanyAccount->availableSupporterIdentities() : std::deque<Identity>();
  if (repository()) {
    repository()->findOnServer(listed, inquiriesFound);
    if (service::DistributedDO_Repository* published = repository()->distributedDO_Repo())
      published->find(available, supportersFound);
    else
      supportersFound(List(new ObjectList));
  } else {
    inquiriesFound(List(new ObjectList));
    supportersFound(List(new ObjectList));
  }
  DomainObjectTraits<LocalObject>::onCreationDone();
}

void InquiriesAndArchiveUpdaterService::onShutdownBegin()
{
  disconnect_all();
  DomainObjectTraits<LocalObject>::onShutdownBegin();
  release();
}

void InquiriesAndArchiveUpdaterService::release()
{
  disconnect_all();
  std::deque<SmartPtr<SyncDO_Callbacks>> joins;
  joins.swap(mJoins);
  for (const SmartPtr<SyncDO_Callbacks>& join : joins) settle(join);
  // Dropped last: it may hold the last reference.
  const SmartPtr<Service> self = std::move(mSelf);
  mSelf.reset();
}

InquiriesAndArchiveUpdaterService::Join InquiriesAndArchiveUpdaterService::makeJoin(void (Service::*onSuccess)(),
                                                                                  void (Service::*onError)(hx::ErrorID))
{
  const SmartPtr<hx::threading::ThreadInfo> thread = hx::threading::currentThreadInfo();
  using DoneSignal = hx::delegate::signal<void()>;
  using ErrorSignal = hx::delegate::signal<void(hx::ErrorID)>;
  const Join join(new SyncDO_Callbacks(hx::delegate::ABind0<DoneSignal>(hx::delegate::bind(this, onSuccess, thread)),
                                       hx::delegate::ABind0<ErrorSignal>(hx::delegate::bind(this, onError, thread))));
  mJoins.push_back(join);
  return join;
}

DateTime InquiriesAndArchiveUpdaterService::now() const
{
  if (serviceRepository())
    if (const auto rpc = serviceRepository()->instance<::service::RpcService>()) return rpc->currentServerTime();
  return DateTime::Current();
}

// ---- gathering -------------------------------------------------------------

void InquiriesAndArchiveUpdaterService::setActiveInquiries(const List& inquiries)
{
  if (inquiries) mActiveInquiries->swap(*inquiries);
}

void InquiriesAndArchiveUpdaterService::setAvailableSupporter(const List& supporters)
{
  mEarliestLogonOfWorkmates = earliestLogonOfWorkmates(supporters);
  mLatestLogonOfWorkmates = latestLogonOfWorkmates(supporters);
}

DateTime InquiriesAndArchiveUpdaterService::earliestLogonOfWorkmates(const List& supporters) const
{
  DateTime earliest = now().addMs(cCopyWithinArchiveMs);
  if (!supporters) return earliest;
  for (const SmartPtr<DomainObject>& object : *supporters) {
    const SmartPtr<Supporter> workmate = asSupporter(object);
    if (workmate && !workmate->isMyself() && workmate->logonTime() < earliest) earliest = workmate->logonTime();
  }
  return earliest;
}

DateTime InquiriesAndArchiveUpdaterService::latestLogonOfWorkmates(const List& supporters) const
{
  DateTime latest(0, 0);
  if (!supporters) return latest;
  for (const SmartPtr<DomainObject>& object : *supporters) {
    const SmartPtr<Supporter> workmate = asSupporter(object);
    if (workmate && !workmate->isMyself() && workmate->logonTime() > latest) latest = workmate->logonTime();
  }
  return latest;
}

// ---- acting ----------------------------------------------------------------

void InquiriesAndArchiveUpdaterService::onAllObjsFound()
{
  if (isShutdownBegun()) return;
  const Join actions = makeJoin(&Service::onActionsDone, &Service::onResult);
  archiveInquiries(actions, selectArchiveableInquiries(mActiveInquiries));
  deleteInquiries(selectDeletableInquiries(mActiveInquiries));
  reopenSession(selectMyInquiries_wMissingSession(mActiveInquiries), actions);
  actions->triggerUpdate();
}

void InquiriesAndArchiveUpdaterService::onResult(hx::ErrorID error)
{
  const SmartPtr<Service> keep(this);
  const Result result = mResultCallback;
  mResultCallback.clear();
  mJoins.clear();
  if (!result.empty()) result(error);
  disconnect_all();
  mSelf.reset();
}

void InquiriesAndArchiveUpdaterService::archiveInquiries(const Join& join, const List& inquiries)
{
  for (const SmartPtr<DomainObject>& object : *inquiries) archiveInquiry(join, asInquiry(object));
}

void InquiriesAndArchiveUpdaterService::archiveInquiry(const Join& join, const SmartPtr<Inquiry>& inquiry)
{
  using ArchivedSignal = hx::delegate::signal<void(const SmartPtr<DomainObject>&, const SmartPtr<Inquiry>&)>;
  const SyncDO_Callbacks::ObjectCallback stored = join->bindSuccess(
      hx::delegate::ABind1<ArchivedSignal, SmartPtr<Inquiry>>(
          hx::delegate::bind(this, &Service::onArchiveCreated, hx::threading::currentThreadInfo()), inquiry));
  const InquiryArchived::Created created = [stored](const SmartPtr<InquiryArchived>& entry) {
    stored(SmartPtr<DomainObject>(entry.get()));
  };
  InquiryArchived::create(created, join->bindError(), repository(), inquiry);
}

void InquiriesAndArchiveUpdaterService::onArchiveCreated(const SmartPtr<DomainObject>& entry,
                                                         const SmartPtr<Inquiry>& inquiry)
{
  if (!mArchive || !inquiry) return;
  mArchive->syncInquiry(SmartPtr<InquiryArchived>(dynamic_cast<InquiryArchived*>(entry.get())));
  if (canBeRemovedFromActiveInquiryList(inquiry) && mInquiries)
    mInquiries->eraseInquiry(InquiryIdentity(inquiry->getIdentity()));
}

void InquiriesAndArchiveUpdaterService::deleteInquiries(const List& inquiries)
{
  for (const SmartPtr<DomainObject>& object : *inquiries) eraseInquiry(asInquiry(object));
}

void InquiriesAndArchiveUpdaterService::eraseInquiry(const SmartPtr<Inquiry>& inquiry)
{
  if (!inquiry) return;
  const InquiryIdentity identity(inquiry->getIdentity());
  if (mInquiries) mInquiries->eraseInquiry(identity);
  if (mArchive) mArchive->removeInquiry(identity);
}

void InquiriesAndArchiveUpdaterService::reopenSession(const List& inquiries, const Join& join)
{
  const boost::function<void()> outerSuccess = join->hx::delegate::SyncCallbacks::bindSuccess();
  const boost::function<void(hx::ErrorID)> outerError = join->bindError();
  const Join inner(new SyncDO_Callbacks(outerSuccess, outerError));
  mJoins.push_back(inner);
  for (const SmartPtr<DomainObject>& object : *inquiries) {
    const SmartPtr<Inquiry> inquiry = asInquiry(object);
    if (!inquiry || !repository()) continue;
    inquiry->overtakeInquiryBySupporter(mLocalSupporter);
    const SmartPtr<CreateAndAddInquiryBySupporterService> starter =
        repository()->createLocalSingleton<CreateAndAddInquiryBySupporterService>(mLocalSupporter, inquiry);
    if (!starter) continue;
    starter->createSessionForInquiry(SmartPtr<RemoteAccessConfigurationValue>(),
                                     inner->bindSuccess(SyncDO_Callbacks::ObjectCallback()), inner->bindError());
  }
  inner->triggerUpdate();
}

// ---- the rules -------------------------------------------------------------

template <class Rule>
InquiriesAndArchiveUpdaterService::List InquiriesAndArchiveUpdaterService::selectBy(const List& inquiries,
                                                                                   Rule rule) const
{
  const List picked(new ObjectList);
  if (!inquiries) return picked;
  for (const SmartPtr<DomainObject>& object : *inquiries) {
    const SmartPtr<Inquiry> inquiry = asInquiry(object);
    if (inquiry && rule(inquiry)) picked->push_back(object);
  }
  return picked;
}

InquiriesAndArchiveUpdaterService::List InquiriesAndArchiveUpdaterService::selectArchiveableInquiries(
    const List& inquiries) const
{
  return selectBy(inquiries, [this](const SmartPtr<Inquiry>& inquiry) { return shouldBeArchived(inquiry); });
}

InquiriesAndArchiveUpdaterService::List InquiriesAndArchiveUpdaterService::selectDeletableInquiries(
    const List& inquiries) const
{
  return selectBy(inquiries, [this](const SmartPtr<Inquiry>& inquiry) { return canBeDeleted(inquiry); });
}

InquiriesAndArchiveUpdaterService::List InquiriesAndArchiveUpdaterService::selectMyInquiries_wMissingSession(
    const List& inquiries) const
{
  return selectBy(inquiries, [this](const SmartPtr<Inquiry>& inquiry) {
    return inquiry->isReservedFor(mLocalSupporter) && inquiry->isTaggedForHavingRemoteAccess() &&
           inquiry->assignedSession().empty();
  });
}

bool InquiriesAndArchiveUpdaterService::shouldBeArchived(const SmartPtr<Inquiry>& inquiry) const
{
  return !inquiry->isOpen() && inquiry->reasonOfCreationIsAnSupportCase() && !inquiry->isErased();
}

bool InquiriesAndArchiveUpdaterService::isClosedSupportCase(const SmartPtr<Inquiry>& inquiry) const
{
  return !inquiry->isOpen() && inquiry->reasonOfCreationIsAnSupportCase();
}

bool InquiriesAndArchiveUpdaterService::isDeleted(const SmartPtr<Inquiry>& inquiry) const
{
  return inquiry->isErased();
}

bool InquiriesAndArchiveUpdaterService::isFinishedButNoSupportCase(const SmartPtr<Inquiry>& inquiry) const
{
  return !inquiry->reasonOfCreationIsAnSupportCase() && inquiry->assignedSession().empty() &&
         !inquiry->isTaggedForHavingRemoteAccess();
}

bool InquiriesAndArchiveUpdaterService::hasActiveClients(const SmartPtr<Inquiry>& inquiry) const
{
  return !inquiry->clientsWithinInquiry().empty();
}

bool InquiriesAndArchiveUpdaterService::canBeDeleted(const SmartPtr<Inquiry>& inquiry) const
{
  return isDeleted(inquiry) || (isFinishedButNoSupportCase(inquiry) && !hasActiveClients(inquiry));
}

bool InquiriesAndArchiveUpdaterService::eachWorkmateHasACopyWithinItsArchive(const SmartPtr<Inquiry>& inquiry) const
{
  DateTime changed = inquiry->lastModified();
  return changed.addMs(cCopyWithinArchiveMs) <= mEarliestLogonOfWorkmates;
}

bool InquiriesAndArchiveUpdaterService::noWorkmateIsArchivingIt() const
{
  return now().totalMs() - mLatestLogonOfWorkmates.totalMs() > cArchivingWindowMs;
}

bool InquiriesAndArchiveUpdaterService::canBeRemovedFromActiveInquiryList(const SmartPtr<Inquiry>& inquiry) const
{
  if (canBeDeleted(inquiry)) return true;
  return isClosedSupportCase(inquiry) && eachWorkmateHasACopyWithinItsArchive(inquiry) && noWorkmateIsArchivingIt();
}

bool InquiriesAndArchiveUpdaterService::isReopened(const SmartPtr<Inquiry>& inquiry) const
{
  return mArchive && inquiry && mArchive->archivedInquiry(InquiryIdentity(inquiry->getIdentity()));
}

}  // namespace application::dm
