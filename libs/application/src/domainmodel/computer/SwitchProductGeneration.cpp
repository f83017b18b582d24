#include "domainmodel/computer/SwitchProductGeneration.h"

#include "delegate/ReceiverWatch.h"
#include "delegate/bind_w_args.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/computer/impl/DownloadProgress.h"
#include "domainmodel/user/OnOwnThread.h"
#include "process/ExecuteService.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "threading/AwaitProcess.h"
#include "threading/Post.h"
#include "update/UpdateService.h"

#include <memory>

namespace application::dm {
namespace {

int majorOf(const tirem::VersionInfo& version)
{
  std::vector<int> parts;
  version.copy(&parts);
  return parts.empty() ? -1 : parts[0];
}

}  // namespace

SwitchProductGeneration::SwitchProductGeneration() = default;

SwitchProductGeneration::~SwitchProductGeneration() { disconnect_all(); }

void SwitchProductGeneration::onCreationDone()
{
  DomainObjectTraits<LocalObject>::onCreationDone();
  if (::service::ServiceRepository* services = serviceRepository()) {
    mExecute = services->instance<::service::ExecuteService>();
    mUpdateService = services->instance<::service::UpdateService>();
  }
  if (repository()) mConfiguration = repository()->instance<Configuration>();
}

void SwitchProductGeneration::onShutdownBegin()
{
  disconnect_all();
  mUpdateService.reset();
  DomainObjectTraits<LocalObject>::onShutdownBegin();
}

std::pair<tirem::VersionInfo, tirem::VersionInfo> SwitchProductGeneration::rangeOf(int generation)
{
  tirem::VersionInfo highest("0.0.0.0");
  tirem::VersionInfo lowest("0.0.0.0");
  highest.set(0, static_cast<unsigned>(generation));
  highest.set(1, 10000);
  lowest.set(0, static_cast<unsigned>(generation));
  return {highest, lowest};
}

void SwitchProductGeneration::postResult(const Result& result, hx::ErrorID error) const
{
  if (!result) return;
  hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
      hx::delegate::bind_w_args(boost::function<void()>([result, error] { result(error); }))));
}

// ---- searching and downloading ---------------------------------------------------

void SwitchProductGeneration::searchNow(int generation, const Result& result)
{
  if (!mUpdateService || !mConfiguration) return postResult(result, hx::sl_WrongState);
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  SwitchProductGeneration* self = this;
  mUpdateService->findApps(role(), rangeOf(generation), mConfiguration->getGlobalUpdateAddress(),
                           [self, watch, result](hx::ErrorID error, const EntryPoints& found) {
                             if (watch->isLive()) self->onFoundUpdates(error, found, result);
                           });
}

void SwitchProductGeneration::onFoundUpdates(hx::ErrorID error, const EntryPoints& found, const Result& result)
{
  mFoundClients.insert(mFoundClients.end(), found.begin(), found.end());
  if (result) result(error);
}

void SwitchProductGeneration::updateNow(int generation, const Progress& progress, const Result& result)
{
  if (!mUpdateService || !mConfiguration) return postResult(result, hx::sl_WrongState);
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  SwitchProductGeneration* self = this;
  mUpdateService->updateApps(
      setupRole(), rangeOf(generation), mConfiguration->getGlobalUpdateAddress(),
      [self, watch, progress, result](hx::ErrorID error, const EntryPoints& found) {
        if (watch->isLive()) self->onFoundSetups(error, found, progress, result);
      },
      [self, watch, progress](long long received, long long total) {
        if (watch->isLive()) self->onDownloadProgress(received, total, progress);
      });
}

void SwitchProductGeneration::onDownloadProgress(long long received, long long total, const Progress& progress)
{
  if (progress) progress(static_cast<float>(DownloadProgress::percent(received, total)));
}

void SwitchProductGeneration::onFoundSetups(hx::ErrorID error, const EntryPoints& found, const Progress& progress,
                                            const Result& result)
{
  if (progress) progress(100.0f);
  mFoundSetups.insert(mFoundSetups.end(), found.begin(), found.end());
  if (result) result(error);
}

// ---- lookups ---------------------------------------------------------------------

const SwitchProductGeneration::EntryPoint* SwitchProductGeneration::lookup(const EntryPoints& list,
                                                                           int generation) const
{
  for (const EntryPoint& entry : list)
    if (majorOf(entry.mVersion) == generation) return &entry;
  if (generation == 12) return lookup(mFoundClients, 1);
  return nullptr;
}

bool SwitchProductGeneration::has(int generation) const { return lookup(mFoundClients, generation) != nullptr; }

SwitchProductGeneration::EntryPoint SwitchProductGeneration::get(int generation) const
{
  const EntryPoint* found = lookup(mFoundClients, generation);
  return found ? *found : EntryPoint();
}

bool SwitchProductGeneration::hasSetup(int generation) const { return lookup(mFoundSetups, generation) != nullptr; }

SwitchProductGeneration::EntryPoint SwitchProductGeneration::getSetup(int generation) const
{
  const EntryPoint* found = lookup(mFoundSetups, generation);
  return found ? *found : EntryPoint();
}

// ---- starting --------------------------------------------------------------------

bool SwitchProductGeneration::isSessionName(const std::string& sessionName)
{
  if (sessionName.size() != cSessionNameDigits) return false;
  for (const char c : sessionName)
    if (c < '0' || c > '9') return false;
  return true;
}

SwitchProductGeneration::EntryPoint SwitchProductGeneration::completeStartParams(const EntryPoint& entry,
                                                                                 const std::string& sessionName)
{
  EntryPoint completed = entry;
  completed.mStartParams += " --SessionId " + sessionName;
  return completed;
}

void SwitchProductGeneration::run(const EntryPoint& entry, const StartResult& result)
{
  if (!mExecute) {
    if (result) result(hx::sl_WrongState, -1);
    return;
  }
  mExecute->run(entry.mPath, entry.mStartParams, hx::threading::CreationFlagsDefault, result);
}

void SwitchProductGeneration::switchTo(int generation, const std::string& sessionName, const Result& result)
{
  if (!isSessionName(sessionName)) return postResult(result, hx::hx_WrongParameter);
  if (!has(generation)) return postResult(result, hx::hx_FileDoesNotExists);
  const Result answer = onOwnThread<hx::ErrorID>(this, [result](hx::ErrorID error) {
    if (result) result(error);
  });
  run(completeStartParams(get(generation), sessionName), [answer](hx::ErrorID error, long) { answer(error); });
}

void SwitchProductGeneration::performSetup(int generation, const Result& result)
{
  if (!hasSetup(generation)) return postResult(result, hx::hx_FileDoesNotExists);
  const Result answer = onOwnThread<hx::ErrorID>(this, [result](hx::ErrorID error) {
    if (result) result(error);
  });
  const long waitMs = mSetupWaitMs;
  run(getSetup(generation), [answer, waitMs](hx::ErrorID error, long processId) {
    hx::threading::awaitPsStop(error, processId, waitMs, answer);
  });
}

}  // namespace application::dm
