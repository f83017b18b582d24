#pragma once
// Start and release of the service layer. The start-up controller calls
// InitializeServiceLayer after the serialization library and
// ReleaseServiceLayer before it, on the main thread; both may come from any
// thread, and the counts change atomically.
//
// Only the start that moves the count from 0 to 1 does work: it fills the
// tile codec's colour table. Only the release that moves it from 1 to 0 does
// work: the layer counts as not initialised from then on, it emits the
// lifetime signal with LAYER_RELEASE_BEGINS (the singletons of the layer that
// live outside the service registry go), deletes the top-level window list
// and the cursor picture, emits LAYER_RELEASE_DONE, and waits after each
// emission for the deliveries queued on other threads, at most
// cServiceLayerReleaseWaitMs per phase.
#include "ErrorID.h"
#include "manager/Manager.h"

namespace service {

// How long each release phase waits for receivers on other threads.
inline constexpr unsigned cServiceLayerReleaseWaitMs = 5000;

// Always NoError.
hx::ErrorID InitializeServiceLayer();
// NoError when this call released the layer; hx_LibIsNotInitialized when it
// was not started (nothing changes) or when other starts remain (the count
// falls by one, nothing else happens). The count never goes below 0, also
// when releases race.
hx::ErrorID ReleaseServiceLayer();
// True while starts are not matched by releases.
bool IsServiceLayerInitialized();
// The layer's lifetime signal, for connecting to; lives until the process ends.
hx::delegate::signal1<LAYER_LIFETIME>* getServiceLifetimeEvent();

// Shortens the per-phase wait of the release; for tests.
void setServiceLayerReleaseWaitMs(unsigned ms);

}  // namespace service
