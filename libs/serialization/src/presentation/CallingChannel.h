#pragma once
// The channel whose message the running reflected call came in on: the
// serialization context of the calling thread records it while it decodes.
#include "presentation/SerializationContext.h"

namespace sl {

inline int callingChannel() { return SerializationContext::GetSerializationContext().GetCurrentChannel(); }

}  // namespace sl
