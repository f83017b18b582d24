#include "lifetime/Serialization.h"

#include "CooperativeSleep.h"
#include "lifetime/SerializationLifetime.h"
#include "presentation/Serial.h"
#include "presentation/SerializationContext.h"
#include "threading/CountableEvent.h"
#include "transport/HTTPRequest.h"
#include "transport/OpenSSLLocking.h"
#include "transport/detection/CurlInit.h"
#include "transport/detection/ConnectionSettingsManager.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include <atomic>
#include <cstdint>

namespace sl {

namespace {

// Starts not yet released. Constant-initialised, so it holds before any
// static constructor asks.
std::atomic<std::int32_t> gSerializationInitialized{0};
std::atomic<ConnectionSettingsManager*> gConnectionSettingsManager{nullptr};
std::atomic<unsigned> gReleaseWaitMs{cSerializationReleaseWaitMs};

// Counts the lifetime deliveries queued on other threads that have not run
// (or been refused) yet; made once, with result code 1.
const SmartPtr<hx::threading::CountableEvent>& g_serialization_wait_event()
{
  static const SmartPtr<hx::threading::CountableEvent> event(new hx::threading::CountableEvent(1));
  return event;
}

void initialiseOpenSsl()
{
  // OpenSSL 3's form of library init, error strings and all algorithms.
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
}

}  // namespace

hx::ErrorID InitializeSerialization()
{
  initialiseOpenSsl();
  if (gSerializationInitialized.fetch_add(1) != 0) return hx::NoError;

  Serial::InitPriorityMatrix();
  ThreadSpecificSerializationContext::Init();
  // The library counts as started from here on, so the manager can make
  // its worker thread.
  gConnectionSettingsManager = new ConnectionSettingsManager();
  initializeOpenSSLMultiThreading();
  curlInit();
  return hx::NoError;
}

hx::ErrorID ReleaseSerialization()
{
  if (gSerializationInitialized.load() == 0) return hx::hx_LibIsNotInitialized;
  if (gSerializationInitialized.load() == 1) {
    HTTPRequest::cancelAllRequests();
    HTTPRequest::waitForPendingRequests(static_cast<int>(gReleaseWaitMs.load()));
  }
  // Compare and exchange, so that concurrent releases never drive the
  // count below 0.
  std::int32_t count = gSerializationInitialized.load();
  do {
    if (count == 0) return hx::hx_LibIsNotInitialized;
  } while (!gSerializationInitialized.compare_exchange_weak(count, count - 1));
  if (count != 1) return hx::hx_LibIsNotInitialized;

  const SmartPtr<hx::threading::CountableEvent>& event = g_serialization_wait_event();
  (*getSerializationLifetimeEvent())(LAYER_RELEASE_BEGINS, event);
  releaseOpenSSLMultiThreading();
  delete gConnectionSettingsManager.exchange(nullptr);
  ThreadSpecificSerializationContext::Exit();
  (*getSerializationLifetimeEvent())(LAYER_RELEASE_DONE, event);

  performSleepUntil(gReleaseWaitMs.load(), [&event] { return event->getTicks() == 0; });
  return hx::NoError;
}

bool IsSerializationInitialized() { return gSerializationInitialized.load() != 0; }

ConnectionSettingsManager* globalConnectionSettingsManager() { return gConnectionSettingsManager.load(); }

void setSerializationReleaseWaitMs(unsigned ms) { gReleaseWaitMs = ms; }

}  // namespace sl
