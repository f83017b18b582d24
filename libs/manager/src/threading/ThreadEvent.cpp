#include "threading/ThreadEvent.h"

namespace hx::threading {

ThreadEvent& GetThreadEvent()
{
  static ThreadEvent* const event = new ThreadEvent;
  return *event;
}

}  // namespace hx::threading
