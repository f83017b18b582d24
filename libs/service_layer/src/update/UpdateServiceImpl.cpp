#include "update/UpdateServiceImpl.h"

#include "delegate/ReceiverWatch.h"
#include "transport/Url.h"
#include "update/GenericUpdate.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>

#include <utility>

namespace service {

UpdateServiceImpl::UpdateServiceImpl() : mPoster(std::make_unique<QObject>()) {}

UpdateServiceImpl::~UpdateServiceImpl()
{
  disconnect_all();
  mPoster.reset();
  cancelUpdates();
  if (mUpdater) mUpdater->disconnect_all();
  mUpdater.reset();
  mWorkQueue.clear();
}

void UpdateServiceImpl::onCreationDone()
{
  Service::onCreationDone();
  mUpdater = std::make_unique<GenericUpdate>(serviceRepository());
}

void UpdateServiceImpl::onShutdownBegin()
{
  Service::onShutdownBegin();
}

boost::function<void(hx::ErrorID)> UpdateServiceImpl::completion(const ResultCallback& result)
{
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  return [this, watch, result](hx::ErrorID error) {
    if (watch->isLive()) onUpdaterDone(error, result);
  };
}

void UpdateServiceImpl::findApps(tirem::COMPONENT_ROLE role, const Range& range, const sl::Url& description,
                                 const ResultCallback& result)
{
  if (!mUpdater) return;
  if (mUpdaterInUse != 0) {
    // Copies of everything, the location as its text: the caller's objects
    // may be gone when the request starts.
    const std::string location = description.toString();
    mWorkQueue.push_back(
        [this, role, range, location, result] { findApps(role, range, sl::Url(location), result); });
    return;
  }
  mUpdaterInUse = 1;
  mUpdater->findApps(role, range, description.toString(), completion(result));
}

void UpdateServiceImpl::updateApps(tirem::COMPONENT_ROLE role, const Range& range, const sl::Url& description,
                                   const ResultCallback& result, const ProgressCallback& progress)
{
  if (!mUpdater) return;
  if (mUpdaterInUse != 0) {
    const std::string location = description.toString();
    mWorkQueue.push_back([this, role, range, location, result, progress] {
      updateApps(role, range, sl::Url(location), result, progress);
    });
    return;
  }
  mUpdaterInUse = 1;
  mUpdater->updateApps(role, range, description.toString(), completion(result), progress);
}

void UpdateServiceImpl::cancelUpdates()
{
  if (mUpdater) mUpdater->cancelUpdate();
}

void UpdateServiceImpl::onUpdaterDone(hx::ErrorID error, const ResultCallback& result)
{
  // Copied now: the next request clears the updater's list.
  const std::vector<IUpdateComponent::EntryPoint> entries = mUpdater->entries();
  QMetaObject::invokeMethod(
      mPoster.get(),
      [result, error, entries] {
        if (result) result(error, entries);
      },
      Qt::QueuedConnection);
  releaseUpdaterAndProcessWorkQueue();
}

void UpdateServiceImpl::releaseUpdaterAndProcessWorkQueue()
{
  --mUpdaterInUse;
  std::deque<std::function<void()>> waiting;
  waiting.swap(mWorkQueue);
  // The first finds the updater free and starts; the others queue again in
  // their order.
  for (const std::function<void()>& call : waiting) call();
}

}  // namespace service
