#pragma once
// application::controller::StartupTemplateBase: the common base of the start
// templates. Its default steps do nothing but report the result they were
// given, and postResult is the way every template reports a result later:
// through the calling thread's queue, never from inside the step.
//
// The policy binds a template to the thread that makes it (the main thread,
// while the start-up model chooses the template); every step runs there.
#include "policies/SingleThreadPolicy.h"
#include "startup/IStartupTemplate.h"

#include "delegate/CallBack.h"

namespace application::controller {

class StartupTemplateBase : public IStartupTemplate, public hx::delegate::CallBack, public hx::SingleThreadPolicy {
public:
  StartupTemplateBase();
  ~StartupTemplateBase() override;

  // Keeps the model and reports `result` through postResult.
  void onAppPreInit(hx::ErrorID result, SmartPtr<StartupModel> model, OnResult onResult) override;
  // Each reports `result` through postResult.
  void onAppInit(hx::ErrorID result, OnResult onResult) override;
  void onAppRun(hx::ErrorID result, OnResult onResult) override;
  void onAppExit(hx::ErrorID result, OnResult onResult) override;

  // Posts a call of `onResult` with `result` to the calling thread's queue;
  // nothing at all for an empty function. On a thread without a queue the
  // result is lost (and logged).
  static void postResult(hx::ErrorID result, const OnResult& onResult);

protected:
  // The model kept by onAppPreInit; empty before.
  SmartPtr<StartupModel> mModel;
};

// Calls `onResult` with `result`: the queued call that postResult posts.
void asyncPostResult(hx::ErrorID result, OnResult onResult);

}  // namespace application::controller
