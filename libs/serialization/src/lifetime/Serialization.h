#pragma once
// Start and release of the serialization library (reflection, messages,
// remote objects, transport and connection strategy), counted so that
// nested users may start and release it.
//
// The start-up calls InitializeSerialization on the main thread after the
// foundation and ReleaseSerialization in reverse order. Only the start that
// moves the count from 0 to 1 does the work (priority matrix, per-thread
// serialization contexts, the process-wide connection settings manager,
// OpenSSL's thread locking, libcurl and the production creators); every
// start initialises OpenSSL. Only the release that moves the count from 1
// to 0 undoes it: it cancels and awaits the HTTP requests, emits the
// lifetime signal (LAYER_RELEASE_BEGINS, then LAYER_RELEASE_DONE) and waits
// a bounded time for receivers on other threads.
#include "ErrorID.h"

namespace sl {

class ConnectionSettingsManager;

// How long the release waits for the HTTP requests, and for the queued
// deliveries of the lifetime signal on other threads, before it goes on.
inline constexpr unsigned cSerializationReleaseWaitMs = 5000;

// Always NoError.
hx::ErrorID InitializeSerialization();
// NoError when this call released the library; hx_LibIsNotInitialized when
// it was not started (nothing changes) or when other starts remain (the
// count falls by one, nothing is released).
hx::ErrorID ReleaseSerialization();
// True while starts are not matched by releases.
bool IsSerializationInitialized();
// The process-wide manager; null before the first start and after the
// full release.
ConnectionSettingsManager* globalConnectionSettingsManager();

// Shortens the release's waits (cSerializationReleaseWaitMs); for tests.
void setSerializationReleaseWaitMs(unsigned ms);

}  // namespace sl
