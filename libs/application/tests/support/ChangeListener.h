#pragma once
// Counts the change notifications of one object, on the thread it was made
// on.
#include "delegate/CallBack.h"
#include "policies/SingleThreadPolicy.h"

namespace application::testing {

class ChangeListener : public hx::delegate::CallBack, public hx::SingleThreadPolicy {
public:
  ~ChangeListener() override { disconnect_all(); }
  void onChange() { ++count; }
  int count = 0;
};

}  // namespace application::testing
