// Any text as the server's state document ("alive/check.json") and as its
// properties document ("services.json"). Nothing may crash or leak; the
// state document gives one of the handshake's own answers, a demanded wait
// lies between 10 s and 10 s plus N - 1 whole seconds, and reading a
// properties document again changes no recorded value.
#include "network/NetworkConnectionService_w_ServerHandshake.h"
#include "time/Clock.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace {

void check(bool condition)
{
  if (!condition) std::abort();
}

const char* const kKeys[] = {"jumpLinkBaseUrl", "s3BucketUrl", "s3BucketName", "portalBaseUrl", "", "a"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  service::NetworkConnectionService_w_ServerHandshake connection;

  const hx::ErrorID state = connection.interpretServerInfo(text);
  check(state == hx::NoError || state == hx::sl_ServerOverload || state == hx::sl_ProtocollVersionToOld ||
        state == hx::sl_ProtocollVersionToNew || state == hx::hx_CouldNotReadFile ||
        state == hx::sl_DataContentError);
  if (state == hx::sl_ServerOverload) {
    const std::uint64_t before = hx::time::time_ms();
    connection.blockReconnectAsServerDemands(text);
    const std::uint64_t after = hx::time::time_ms();
    check(connection.blockedUntilMs() >= before + 10000);
    check(connection.blockedUntilMs() <= after + 10000 + 4294967294ull * 1000);
  }

  const hx::ErrorID first = connection.interpretServerProperties(text);
  std::map<std::string, std::string> recorded;
  for (const char* key : kKeys) recorded[key] = connection.serverProperty(key);
  if (first != hx::NoError)
    for (const auto& [key, value] : recorded) check(value.empty());
  check(connection.interpretServerProperties(text) == first);
  for (const auto& [key, value] : recorded) check(connection.serverProperty(key) == value);
  (void)connection.getS3BucketUrl();
  (void)connection.getJumpLinkBaseUrl();
  (void)connection.getPortalBaseUrl();
  return 0;
}
