#include "domainmodel/inquiry/InquiriesDearchiveService.h"

#include "delegate/Signal.h"
#include "threading/ThreadInfo.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "service/DO_Repository.h"
#include "service/private/InquiryFactory.h"

namespace application::dm {

InquiriesDearchiveService::InquiriesDearchiveService() = default;

InquiriesDearchiveService::~InquiriesDearchiveService()
{
  disconnect_all();
  DomainObjectTraits<LocalObject>::onShutdownBegin();
}

void InquiriesDearchiveService::onCreationDone()
{
  mSelf = SmartPtr<InquiriesDearchiveService>(this);
  // Nobody else needs to hold the service, so the facade's end is what
  // tells it that its restoration will never finish.
  if (repository())
    repository()->shutdownEvent.connect(this, &InquiriesDearchiveService::onShutdownBegin,
                                        hx::threading::currentThreadInfo());
  DomainObjectTraits<LocalObject>::onCreationDone();
}

void InquiriesDearchiveService::onShutdownBegin()
{
  disconnect_all();
  DomainObjectTraits<LocalObject>::onShutdownBegin();
  release();
}

void InquiriesDearchiveService::startDearchiving(const InquiryIdentity& inquiry, const Restored& restored)
{
  if (!isLive() || !repository()) return release();
  const SmartPtr<service::InquiryFactory> factory = service::InquiryFactory::create(repository());
  const SmartPtr<InquiryArchived> entry = mArchive ? mArchive->archivedInquiry(inquiry) : SmartPtr<InquiryArchived>();
  using SuccessSignal = hx::delegate::signal<void(const SmartPtr<DomainObject>&, const Restored&)>;
  using FailureSignal = hx::delegate::signal<void(hx::ErrorID)>;
  const SmartPtr<hx::threading::ThreadInfo> thread = hx::threading::currentThreadInfo();
  const service::DO_Repository::Success success = hx::delegate::ABind1<SuccessSignal, Restored>(
      hx::delegate::bind(this, &InquiriesDearchiveService::postSuccess, thread), restored);
  const service::DO_Repository::Failure failure =
      hx::delegate::ABind0<FailureSignal>(hx::delegate::bind(this, &InquiriesDearchiveService::onFailure, thread));
  // A null entry (an identity the archive does not hold) is refused by the
  // factory, which ends the restoration through onFailure.
  factory->createAndAddFromInquiryArchive(entry, mInquiries, success, failure);
}

void InquiriesDearchiveService::postSuccess(const SmartPtr<DomainObject>& inquiry, const Restored& restored)
{
  const SmartPtr<InquiriesDearchiveService> keep(this);
  if (!restored.empty()) restored(inquiry);
  release();
}

void InquiriesDearchiveService::onFailure(hx::ErrorID) { release(); }

void InquiriesDearchiveService::release()
{
  disconnect_all();
  // Dropped last: it may hold the last reference.
  const SmartPtr<InquiriesDearchiveService> self = std::move(mSelf);
  mSelf.reset();
}

}  // namespace application::dm
