#pragma once
// The calling thread's stack of running remote methods, innermost last: each
// entry is the method's record and what the method reports back to its
// invoker (an error, and a thread to which the call is to be handed with
// hx_AsyncExec). Used only by its own thread; no lock. Readers of an empty
// stack get an empty record (null method, no error, no thread).
#include "ErrorID.h"
#include "presentation/SerializationContext.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace hx::threading {
class ThreadObj;
}

namespace sl {

class MethodInfo;

struct CallResult {
  hx::ErrorID mError = hx::NoError;
  hx::threading::ThreadObj* mThread = nullptr;
};

using CallRecord = std::pair<const MethodInfo*, CallResult>;

class CallStack {
public:
  static void PushCall(const MethodInfo* method);
  static void PopCall();
  // The innermost record; for an empty stack a scratch record that a writer
  // may change without effect.
  static CallRecord& GetCurrentCall();
};

// Pushes a call record for a method while it runs and pops it at the end.
class CallRecordScope {
public:
  explicit CallRecordScope(const MethodInfo* method) { CallStack::PushCall(method); }
  ~CallRecordScope() { CallStack::PopCall(); }
  CallRecordScope(const CallRecordScope&) = delete;
  CallRecordScope& operator=(const CallRecordScope&) = delete;
  CallResult& result() { return CallStack::GetCurrentCall().second; }
};

// Pushes a channel as the one the executed call came from.
class ChannelScope {
public:
  explicit ChannelScope(std::int32_t channel) : mContext(SerializationContext::GetSerializationContext())
  {
    mContext.PushChannel(channel);
  }
  ~ChannelScope() { mContext.PopChannel(); }
  ChannelScope(const ChannelScope&) = delete;
  ChannelScope& operator=(const ChannelScope&) = delete;

private:
  SerializationContext& mContext;
};

}  // namespace sl
