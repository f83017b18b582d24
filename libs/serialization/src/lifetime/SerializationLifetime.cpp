#include "lifetime/SerializationLifetime.h"

namespace sl {

hx::delegate::signal1<LAYER_LIFETIME>* getSerializationLifetimeEvent()
{
  // Never destroyed: receivers may disconnect during exit.
  static auto* event = new hx::delegate::signal1<LAYER_LIFETIME>();
  return event;
}

}  // namespace sl
