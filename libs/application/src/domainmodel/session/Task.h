#pragma once
// application::dm::Task: what every task registered with the task
// registry (TaskList) offers it: the session it belongs to, the
// participant it works for, its type text, a way to stop it and a way to
// bring it forward again. The tasks themselves are made by the creators
// the embedding application installs.
//
// Thread rule: the thread that owns the registry (the main thread).
#include "ErrorID.h"
#include "delegate/Obj.h"
#include "domainmodel/session/SessionIdentity.h"
#include "domainmodel/user/UserIdentity.h"

#include <boost/function.hpp>

#include <string>

namespace application::dm {

class Task : public hx::smart_ptr::Obj {
public:
  ~Task() override;

  // The session the task belongs to; it must not change while the task is
  // registered, the registry finds its entry by it.
  virtual SessionIdentity sessionIdentity() const = 0;
  // The participant the task works for.
  virtual UserIdentity userIdentity() const = 0;
  // Stops the task and reports the outcome once, later, never inside the
  // call; an empty callback is allowed and hears nothing.
  virtual void abort(const boost::function<void(hx::ErrorID)>& done) = 0;
  // The type text (TaskTypes.h), compared byte for byte.
  virtual std::string getType() const = 0;
  // Brings a running task forward instead of making a second one.
  virtual void activate() = 0;
};

}  // namespace application::dm
