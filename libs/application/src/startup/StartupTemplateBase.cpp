#include "startup/StartupTemplateBase.h"

#include "delegate/bind_w_args.h"
#include "log/FullLog.h"
#include "startup/StartupModel.h"
#include "threading/Post.h"

namespace application::controller {

bool IStartupTemplate::shouldShowConsole(SmartPtr<StartupModel>)
{
  return false;
}

StartupTemplateBase::StartupTemplateBase() = default;

StartupTemplateBase::~StartupTemplateBase()
{
  disconnect_all();
}

void StartupTemplateBase::onAppPreInit(hx::ErrorID result, SmartPtr<StartupModel> model, OnResult onResult)
{
  mModel = model;
  postResult(result, onResult);
}

void StartupTemplateBase::onAppInit(hx::ErrorID result, OnResult onResult)
{
  postResult(result, onResult);
}

void StartupTemplateBase::onAppRun(hx::ErrorID result, OnResult onResult)
{
  postResult(result, onResult);
}

void StartupTemplateBase::onAppExit(hx::ErrorID result, OnResult onResult)
{
  postResult(result, onResult);
}

void StartupTemplateBase::postResult(hx::ErrorID result, const OnResult& onResult)
{
  if (onResult.empty()) return;
  const SmartPtr<hx::delegate::Foo_w_ArgsBase> call(
      hx::delegate::bind_w_args(&asyncPostResult, result, onResult, nullptr, nullptr));
  if (!hx::threading::post2current(call).second) {
    HX_LOG(hx::LogError) << "the result " << result << " of a start step cannot be reported: the thread has no queue";
  }
}

void asyncPostResult(hx::ErrorID result, OnResult onResult)
{
  onResult(result);
}

}  // namespace application::controller
