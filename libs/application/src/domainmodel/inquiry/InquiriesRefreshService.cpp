#include "domainmodel/inquiry/InquiriesRefreshService.h"

#include "domainmodel/inquiry/InquiriesRdModelProjection.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/user/Supporter.h"
#include "service/DO_Repository.h"
#include "threading/ThreadInfo.h"

namespace application::dm {

InquiriesRefreshService::InquiriesRefreshService() = default;

InquiriesRefreshService::~InquiriesRefreshService() { disconnect_all(); }

void InquiriesRefreshService::onCreationDone()
{
  mSelf = SmartPtr<InquiriesRefreshService>(this);
  const SmartPtr<hx::threading::ThreadInfo> thread = hx::threading::currentThreadInfo();
  if (mSupporter) {
    // The supporter's other observers hear of the announced change later,
    // from the queue; the first pass runs here, inside creation done.
    mSupporter->onChangesNotify(this, &InquiriesRefreshService::onSupporterChanged);
    onSupporterChanged();
  }
  // Nothing else holds the service: the facade's end is its end.
  if (repository())
    repository()->shutdownEvent.connect(this, &InquiriesRefreshService::onShutdownBegin, thread);
  DomainObjectTraits<LocalObject>::onCreationDone();
}

void InquiriesRefreshService::onShutdownBegin()
{
  disconnect_all();
  DomainObjectTraits<LocalObject>::onShutdownBegin();
  // Dropped last: it may hold the last reference.
  const SmartPtr<InquiriesRefreshService> self = std::move(mSelf);
  mSelf.reset();
}

void InquiriesRefreshService::onSupporterChanged()
{
  if (!mSupporter || isShutdownBegun()) return;
  const std::string name = mSupporter->displayName();
  if (name == mLastDisplayName) return;
  mLastDisplayName = name;
  if (mInquiriesModel) {
    for (const auto& [identity, model] : mInquiriesModel->inquiryModelsFromOfThisSupporter(mSupporter))
      if (const SmartPtr<Inquiry> inquiry = model->inquiry()) inquiry->updateAssignedSupporter(mSupporter);
  }
  notifySuccessOnlyOnce();
}

void InquiriesRefreshService::notifySuccessOnlyOnce()
{
  if (mResultCallback.empty()) return;
  const Result result = mResultCallback;
  mResultCallback.clear();
  result(hx::NoError);
}

}  // namespace application::dm
