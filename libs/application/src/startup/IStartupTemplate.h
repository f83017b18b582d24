#pragma once
// application::controller::IStartupTemplate: what one start mode of the
// program does (the client of both editions, the remote process, the
// remote-host configurator, the service restarter). The start-up controller
// knows a template only through this interface and drives it through the
// same four steps: onAppPreInit, onAppInit and onAppRun at the start, in
// this order, each from the previous step's result; onAppExit at the stop.
//
// Each step receives the result so far and a result function, and calls
// that function exactly once with its own result, either before it returns
// or later from the main thread's queue. Templates are made and driven on
// the main thread and shared through SmartPtr.
#include "ErrorID.h"
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"

#include <boost/function.hpp>

namespace application::controller {

class StartupModel;

// The result function of the start-up steps and of the whole start chain.
using OnResult = boost::function<void(hx::ErrorID)>;

class IStartupTemplate : public hx::smart_ptr::Obj {
public:
  ~IStartupTemplate() override = default;

  // Keeps what the template needs of the model and prepares the start.
  virtual void onAppPreInit(hx::ErrorID result, SmartPtr<StartupModel> model, OnResult onResult) = 0;
  // Builds what the start mode needs.
  virtual void onAppInit(hx::ErrorID result, OnResult onResult) = 0;
  // Starts the start mode's work; `result` is the merged result of the
  // earlier steps, so a failed init still reaches here.
  virtual void onAppRun(hx::ErrorID result, OnResult onResult) = 0;
  // Tears down what the template built, once the event loop has ended.
  virtual void onAppExit(hx::ErrorID result, OnResult onResult) = 0;
  // Whether the start mode wants a console; no template asks for one.
  virtual bool shouldShowConsole(SmartPtr<StartupModel> model);
};

}  // namespace application::controller
