#include "presentation/CallStack.h"

namespace sl {

namespace {
thread_local std::vector<CallRecord> tCalls;
thread_local CallRecord tEmpty;
}  // namespace

void CallStack::PushCall(const MethodInfo* method) { tCalls.push_back(CallRecord(method, CallResult())); }

void CallStack::PopCall()
{
  if (!tCalls.empty()) tCalls.pop_back();
}

CallRecord& CallStack::GetCurrentCall()
{
  if (tCalls.empty()) {
    tEmpty = CallRecord();
    return tEmpty;
  }
  return tCalls.back();
}

}  // namespace sl
