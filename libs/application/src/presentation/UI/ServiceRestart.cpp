#include "presentation/UI/ServiceRestart.h"

#include "delegate/ReceiverWatch.h"
#include "delegate/bind_w_args.h"
#include "io/Path.h"
#include "os_abstraction/SystemAccount.h"
#include "process/ExecuteService.h"
#include "service/ServiceRepository.h"
#include "threading/Post.h"

#include <memory>

namespace ServiceRestart {

void start(::service::ServiceRepository* registry, hx::delegate::CallBack* receiver,
           const SmartPtr<hx::threading::ThreadInfo>& home, const Result& onResult)
{
  const SmartPtr<::service::ExecuteService> execute =
      registry ? registry->instance<::service::ExecuteService>() : SmartPtr<::service::ExecuteService>();
  if (!execute) {
    onResult(hx::sl_WrongState, -1);
    return;
  }
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(receiver, receiver);
  const Result deliver = [onResult, watch](hx::ErrorID error, long processId) {
    if (watch->isLive()) onResult(error, processId);
  };
  // The result comes from the execution service's worker thread, or at
  // once on this thread when the start fails before any wait.
  const ::service::ExecuteService::StartResult relay = [home, deliver](hx::ErrorID error, long processId) {
    if (home.get() == hx::threading::currentThreadInfo().get()) {
      deliver(error, processId);
      return;
    }
    const boost::function<void()> call = [deliver, error, processId] { deliver(error, processId); };
    hx::threading::post2thread(home, SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(call)));
  };
  execute->runAsAdmin(hx::io::Path::mProcessPathWithName, cArguments, ::service::SystemAccount(),
                      hx::threading::CurrentSessionId, hx::threading::CreationFlagsDefault, relay, cTimeOutMs);
}

}  // namespace ServiceRestart
