#include "os_abstraction/OS_AbstractionService.h"

#include "delegate/FunctorBox.h"
#include "threading/Post.h"
#include "threading/ThreadInfo.h"

namespace service {

std::atomic<OS_AbstractionService*> gOS_AbstractionServiceInstance{nullptr};

OS_AbstractionService::~OS_AbstractionService()
{
  OS_AbstractionService* self = this;
  gOS_AbstractionServiceInstance.compare_exchange_strong(self, nullptr);
}

void OS_AbstractionService::onCreationDone()
{
  Service::onCreationDone();
  gOS_AbstractionServiceInstance = this;
}

void OS_AbstractionService::onShutdownBegin()
{
  OS_AbstractionService* self = this;
  gOS_AbstractionServiceInstance.compare_exchange_strong(self, nullptr);
  Service::onShutdownBegin();
}

hx::ErrorID OS_AbstractionService::tryInjectCtrlAltDel()
{
  OS_AbstractionService* found = gOS_AbstractionServiceInstance.load();
  if (!found) return hx::hx_NotInitialized;
  const SmartPtr<hx::threading::ThreadInfo> owner = found->getThreadInfo();
  const SmartPtr<hx::threading::ThreadInfo> current = hx::threading::currentThreadInfo();
  if (!owner || (current && current.get() == owner.get())) return found->injectCtrlAltDel(Done(), Error());
  // The posted call keeps the service alive until it has run.
  const SmartPtr<OS_AbstractionService> held(found);
  hx::threading::post2thread(owner, SmartPtr<hx::delegate::Foo_w_ArgsBase>(
                                        hx::delegate::wrap([held] { held->injectCtrlAltDel(Done(), Error()); })));
  return hx::hx_AsyncExec;
}

}  // namespace service
