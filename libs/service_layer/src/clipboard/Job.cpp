#include "clipboard/Job.h"

#include <mutex>

namespace service {

void Job::setEventReceiver(IJobEvent* receiver)
{
  std::lock_guard<const hx::threading::Lockable> hold(*this);
  mEventReceiver = receiver;
}

Job::IJobEvent* Job::eventReceiver() const
{
  std::lock_guard<const hx::threading::Lockable> hold(*this);
  return mEventReceiver;
}

}  // namespace service
