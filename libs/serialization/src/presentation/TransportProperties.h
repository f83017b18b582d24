#pragma once
// The transport properties of a reflected method, shared by its method
// record, the address labels of its calls and the serial buffers they send:
// above all the priority level (0 to 8) at which the call's data travels.
// Readers and writers of the level hold the class-wide lock g_lock.
#include "delegate/Obj.h"
#include "threading/Lockable.h"

namespace sl {

// Level 0 to 8 of outgoing data; a channel queues and counts per level.
using PriorityLevel = int;

class TransportProperties : public hx::smart_ptr::Obj {
public:
  explicit TransportProperties(PriorityLevel priority = 0, bool flag = false) : mPriority(priority), mFlag(flag) {}

  // The level, read under g_lock.
  PriorityLevel priority() const;

  PriorityLevel mPriority;
  bool mFlag;  // false when made by a method record

  static hx::threading::Lockable g_lock;
};

}  // namespace sl
