#pragma once
// Counts the notifications of the signals it is connected to, on the thread
// it is connected on.
#include "delegate/CallBack.h"

namespace service::testing {

struct ChangeCounter : hx::delegate::CallBack {
  ~ChangeCounter() override { disconnect_all(); }
  void onChange() { ++count; }
  int count = 0;
};

}  // namespace service::testing
