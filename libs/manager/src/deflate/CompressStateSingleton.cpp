#include "deflate/CompressStateSingleton.h"

#include "deflate/CompressState.h"

#include <memory>

namespace hx {

CompressState* CompressStateSingleton::get()
{
  // The language makes the slot once per thread and runs its clean-up when
  // the thread ends.
  thread_local std::unique_ptr<CompressState> state;
  if (!state) state = std::make_unique<CompressState>();
  return state.get();
}

}  // namespace hx
