#pragma once
// The serialization library's lifetime signal: emitted while the library is
// released, with LAYER_RELEASE_BEGINS before its globals go and with
// LAYER_RELEASE_DONE after. Objects whose life is bound to the library (the
// CA certificate store, worker threads) connect to it. The signal exists
// from the first call until the process ends; safe from any thread.
#include "delegate/Signal.h"
#include "manager/Manager.h"

namespace sl {

hx::delegate::signal1<LAYER_LIFETIME>* getSerializationLifetimeEvent();

}  // namespace sl
