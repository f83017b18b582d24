#include "domainmodel/inquiry/CreateAndAddInquiryBySupporterService.h"

#include "delegate/Signal.h"
#include "domainmodel/inquiry/InquiriesRdModelProjection.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/user/Supporter.h"
#include "service/DO_Repository.h"
#include "threading/ThreadInfo.h"

namespace application::dm {

namespace {
using FailureSignal = hx::delegate::signal<void(hx::ErrorID)>;
}

CreateAndAddInquiryBySupporterService::CreateAndAddInquiryBySupporterService() = default;

CreateAndAddInquiryBySupporterService::~CreateAndAddInquiryBySupporterService()
{
  disconnect_all();
  DomainObjectTraits<LocalObject>::onShutdownBegin();
}

void CreateAndAddInquiryBySupporterService::onCreationDone() { DomainObjectTraits<LocalObject>::onCreationDone(); }

void CreateAndAddInquiryBySupporterService::onShutdownBegin()
{
  disconnect_all();
  DomainObjectTraits<LocalObject>::onShutdownBegin();
  mIdentity = InquiryIdentity();
  // Dropped last: it may hold the last reference.
  const SmartPtr<CreateAndAddInquiryBySupporterService> self = std::move(mSelf);
  mSelf.reset();
}

SmartPtr<Inquiry> CreateAndAddInquiryBySupporterService::inquiry() const
{
  return mInquiryModel ? mInquiryModel->inquiry() : mInquiry;
}

void CreateAndAddInquiryBySupporterService::begin(const Success& success, const Failure& failure)
{
  mSelf = SmartPtr<CreateAndAddInquiryBySupporterService>(this);
  mSuccess = success;
  mFailure = failure;
  // A waiting operation holds the service; the facade's end releases it.
  if (repository())
    repository()->shutdownEvent.connect(this, &CreateAndAddInquiryBySupporterService::onShutdownBegin,
                                        hx::threading::currentThreadInfo());
}

void CreateAndAddInquiryBySupporterService::createAndAddInquiryWithRemoteAccess(const ConfigurationPtr& configuration,
                                                                                const Success& success,
                                                                                const Failure& failure)
{
  create(Creation::WithRemoteAccess, configuration, success, failure);
}

void CreateAndAddInquiryBySupporterService::createAndAddInquiryForRH_Access(const ConfigurationPtr& configuration,
                                                                            const Success& success,
                                                                            const Failure& failure)
{
  create(Creation::ForRemoteHostAccess, configuration, success, failure);
}

void CreateAndAddInquiryBySupporterService::createAndAddInquiry(const Success& success, const Failure& failure)
{
  create(Creation::WithoutSession, mConfiguration, success, failure);
}

void CreateAndAddInquiryBySupporterService::create(Creation kind, const ConfigurationPtr& configuration,
                                                   const Success& success, const Failure& failure)
{
  begin(success, failure);
  mConfiguration = configuration;
  if (!mSupporter || !mListModel || !repository()) return onFailure(hx::tirem_InvalidParameter);
  const SmartPtr<hx::threading::ThreadInfo> thread = hx::threading::currentThreadInfo();
  using CreatedSignal = hx::delegate::signal<void(const SmartPtr<DomainObject>&)>;
  const service::DO_Repository::Success created = hx::delegate::ABind0<CreatedSignal>(
      hx::delegate::bind(this, &CreateAndAddInquiryBySupporterService::onInquiryCreated, thread));
  // The code reaches the caller unchanged, and the operation ends with it.
  const service::DO_Repository::Failure failed = hx::delegate::ABind0<FailureSignal>(
      hx::delegate::bind(this, &CreateAndAddInquiryBySupporterService::onFailure, thread));
  switch (kind) {
  case Creation::WithRemoteAccess:
    repository()->createInquiryBySupporterWithSession(mSupporter, configuration, created, failed);
    break;
  case Creation::ForRemoteHostAccess:
    repository()->createInquiryBySupporterForRH_Access(mSupporter, configuration, created, failed);
    break;
  case Creation::WithoutSession:
    repository()->createInquiryBySupporterWoSession(mSupporter, created, failed);
    break;
  }
}

void CreateAndAddInquiryBySupporterService::onInquiryCreated(const SmartPtr<DomainObject>& inquiry)
{
  if (!inquiry || !mListModel) return onFailure(hx::tirem_InvalidParameter);
  mIdentity = InquiryIdentity(inquiry->getIdentity());
  mListModel->changeSignal().connect(this, &CreateAndAddInquiryBySupporterService::onListChanged,
                                     hx::threading::currentThreadInfo());
  mListModel->notifyChange();
  // The announced change reaches the other observers from the queue; the
  // check for an inquiry that is listed already runs here.
  onListChanged();
}

void CreateAndAddInquiryBySupporterService::onListChanged()
{
  if (mIdentity.empty() || !mListModel || !mListModel->has(mIdentity)) return;
  succeed(SmartPtr<DomainObject>(mListModel->inquiryModelByIdentity(mIdentity).get()));
}

void CreateAndAddInquiryBySupporterService::createSessionForInquiry(const ConfigurationPtr& configuration,
                                                                    const Success& success, const Failure& failure)
{
  begin(success, failure);
  mConfiguration = configuration;
  const SmartPtr<Inquiry> target = inquiry();
  if (!target) return onFailure(hx::tirem_InvalidParameter);
  mIdentity = InquiryIdentity(target->getIdentity());
  const SmartPtr<hx::threading::ThreadInfo> thread = hx::threading::currentThreadInfo();
  using DoneSignal = hx::delegate::signal<void()>;
  const Inquiry::Failure failed = DO_Binder::bindLogError(
      Identity(target->getIdentity()), "startSession",
      hx::delegate::ABind0<FailureSignal>(
          hx::delegate::bind(this, &CreateAndAddInquiryBySupporterService::onFailure, thread)));
  target->startSession(mConfiguration, mSupporter,
                       hx::delegate::ABind0<DoneSignal>(
                           hx::delegate::bind(this, &CreateAndAddInquiryBySupporterService::onSessionCreated, thread)),
                       failed);
}

void CreateAndAddInquiryBySupporterService::onSessionCreated()
{
  const SmartPtr<hx::threading::ThreadInfo> thread = hx::threading::currentThreadInfo();
  if (mInquiryModel) {
    mInquiryModel->changeSignal().connect(this, &CreateAndAddInquiryBySupporterService::onInquiryModelChanged,
                                          thread);
    mInquiryModel->notifyChange();
    return onInquiryModelChanged();
  }
  const SmartPtr<Inquiry> target = inquiry();
  if (!target) return;
  target->changeSignal().connect(this, &CreateAndAddInquiryBySupporterService::onInquiryChanged, thread);
  target->notifyChange();
  onInquiryChanged();
}

void CreateAndAddInquiryBySupporterService::onInquiryModelChanged()
{
  if (mIdentity.empty() || !mInquiryModel || !mInquiryModel->hasAssignedSession()) return;
  succeed(SmartPtr<DomainObject>(mInquiryModel.get()));
}

void CreateAndAddInquiryBySupporterService::onInquiryChanged()
{
  const SmartPtr<Inquiry> target = inquiry();
  if (mIdentity.empty() || !target || target->assignedSession().empty()) return;
  succeed(SmartPtr<DomainObject>(target.get()));
}

void CreateAndAddInquiryBySupporterService::succeed(const SmartPtr<DomainObject>& result)
{
  const SmartPtr<CreateAndAddInquiryBySupporterService> keep(this);
  const Success success = mSuccess;
  end();
  if (!success.empty()) success(result);
}

void CreateAndAddInquiryBySupporterService::onFailure(hx::ErrorID error)
{
  const SmartPtr<CreateAndAddInquiryBySupporterService> keep(this);
  const Failure failure = mFailure;
  end();
  if (!failure.empty()) failure(error);
}

void CreateAndAddInquiryBySupporterService::end()
{
  mIdentity = InquiryIdentity();
  disconnect_all();
  mSelf.reset();
}

}  // namespace application::dm
