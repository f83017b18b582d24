#pragma once
// Start and release of the foundation: the process-wide services that every
// other library takes for granted (buffers, well-known folders, the layer
// timer, the thread pool, the seed of rand() and the log with its start-up
// banner), and the foundation's lifetime signal that tells interested
// objects when those services go away.
//
// The start-up controller calls InitializeManager on the main thread before
// any other library starts and ReleaseManager after all of them have been
// released. Starts and releases are counted atomically: only the start that
// moves the count from 0 to 1 does the work, only the release that moves it
// from 1 to 0 undoes it; every start must be matched by its own release.
#include "ErrorID.h"
#include "delegate/Signal.h"

// Argument of the lifetime signals of the foundation and of the other
// libraries. Receivers decide by it what to do: work that needs the pool,
// the layer timer or the log belongs to LAYER_RELEASE_BEGINS.
enum LAYER_LIFETIME : int {
  LAYER_RELEASE_BEGINS = 0,  // the release begins; the services still exist
  LAYER_RELEASE_DONE = 1,    // the release is done; the services are gone
};

namespace hx {

// How long a release waits, per phase of the lifetime signal, for receivers
// on other threads to handle their delivery before it goes on regardless.
inline constexpr unsigned cManagerReleaseWaitMs = 5000;

// Starts the foundation (see above); a repeated start only counts. Always
// NoError: failures of the services it starts are not reported.
ErrorID InitializeManager();
// Releases the foundation when this call matches the last outstanding start:
// emits the lifetime signal with LAYER_RELEASE_BEGINS, waits for its queued
// deliveries, takes down the pool, the layer timer, the folders, the buffers
// and the log, emits LAYER_RELEASE_DONE and waits again; NoError. Otherwise
// (no start, or further starts outstanding) hx_LibIsNotInitialized, and
// nothing changes but the count. The waits keep the calling thread's queue
// and, on the main thread, its Qt events running.
ErrorID ReleaseManager();
// True while starts are not matched by releases. The log asks it before it
// sets itself up.
bool IsManagerInitialized();
// The foundation's lifetime signal, for connecting to. Receivers on another
// framework thread are reached through their queue, the release waits for
// those calls; all others are called during the emission.
delegate::signal1<LAYER_LIFETIME>* getManagerLifetimeEvent();

// One release phase of a library: emits `signal` with the phase and `event`
// (which counts the deliveries queued on other threads), then waits until
// those deliveries have run or `limitMs` have passed, whichever is first.
// The wait keeps the calling thread's queue and, on the main thread, its Qt
// events running. Shared by the releases of every library.
void emitLifetimeAndWait(const delegate::signal1<LAYER_LIFETIME>& signal, LAYER_LIFETIME phase,
                         const SmartPtr<threading::CountableEvent>& event, unsigned limitMs);

// Error-report settings of another platform: they do nothing.
void WriteWERSettingsToRegistry();
void RemoveWERSettingsFromRegistry();

// Shortens the per-phase wait of the release (cManagerReleaseWaitMs); for tests.
void setManagerReleaseWaitMs(unsigned ms);

}  // namespace hx
