#pragma once
// service::UpdateServiceImpl: the update service on one GenericUpdate, made
// in onCreationDone. One request at a time: a request arriving while one
// runs waits in a first-in, first-out queue with copies of its arguments.
// When the running one ends, its result is posted to the service's thread
// with a copy of the updater's entry points, and the waiting requests are
// handed on at once, so the next starts before that result runs.
//
// Destruction drops the running and the waiting requests unanswered, and
// results posted but not yet delivered.
//
// Thread rule: the Qt main thread, with its event loop; no lock.
#include "update/UpdateService.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

class QObject;

namespace service {

class GenericUpdate;

class UpdateServiceImpl : public UpdateService {
public:
  UpdateServiceImpl();
  ~UpdateServiceImpl() override;

  void onCreationDone() override;
  void onShutdownBegin() override;
  void findApps(tirem::COMPONENT_ROLE role, const Range& range, const sl::Url& description,
                const ResultCallback& result) override;
  void updateApps(tirem::COMPONENT_ROLE role, const Range& range, const sl::Url& description,
                  const ResultCallback& result, const ProgressCallback& progress) override;
  void cancelUpdates() override;

protected:
  void onUpdaterDone(hx::ErrorID error, const ResultCallback& result);
  void releaseUpdaterAndProcessWorkQueue();
  // The end of a request as the updater reports it; dropped once the
  // service has disconnected.
  boost::function<void(hx::ErrorID)> completion(const ResultCallback& result);

  std::unique_ptr<GenericUpdate> mUpdater;
  std::int32_t mUpdaterInUse = 0;
  std::deque<std::function<void()>> mWorkQueue;
  // The context of the posted results; gone with the service, and with it
  // every result not yet delivered.
  std::unique_ptr<QObject> mPoster;
};

}  // namespace service
