// What a proxy and a relay send the detection is outside input: the
// response header lines the proxy collection reads, and the relay's answer
// in pieces as the relay probe receives them. The input's first byte
// chooses which (even: headers, odd: relay); the rest is split at line feeds into lines or pieces.
#include "transport/CurlInterface.h"
#include "transport/SocketInterface.h"
#include "transport/detection/DetectInternetSettings.h"
#include "transport/detection/OsSpecificDetectInternetSettingsInterface.h"
#include "transport/detection/RelayAnswer.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool condition)
{
  if (!condition) std::abort();
}

// No wrappers: the collection and the scan need none.
sl::CurlInterface::Pointer noCurl() { return {}; }
sl::SocketInterface::Pointer noSockets() { return {}; }
sl::OsSpecificDetectInternetSettingsInterface::Pointer noSystem() { return {}; }

std::vector<std::string> pieces(const std::uint8_t* data, std::size_t size)
{
  std::vector<std::string> out(1);
  for (std::size_t i = 0; i < size; ++i) {
    out.back().push_back(static_cast<char>(data[i]));
    if (data[i] == '\n') out.emplace_back();
  }
  return out;
}

void collectHeaders(const std::vector<std::string>& lines)
{
  const hx::smart_ptr::SmartPtr<sl::DetectInternetSettings> detection(new sl::DetectInternetSettings());
  std::size_t before = 0;
  for (std::string line : lines) {
    check(sl::DetectInternetSettings::write_header(line.data(), 1, line.size(), detection.get()) == line.size());
    const std::string& info = detection->proxyInfo();
    check(info.empty() || info.rfind("ProxyInfo: ", 0) == 0);
    // One line adds at most itself (or ten characters of it) with the
    // separator, and the lead once.
    check(info.size() >= before && info.size() - before <= line.size() + 3 + (before == 0 ? 11 : 0));
    before = info.size();
  }
}

void scanRelayAnswer(const std::vector<std::string>& received)
{
  constexpr std::size_t cMax = sl::DetectInternetSettings::cMaxRelayAnswerBytes;
  sl::RelayAnswer answer("T0K3N", cMax);
  bool acceptedBefore = false;
  for (const std::string& piece : received) {
    answer.append(piece.data(), piece.size());
    check(answer.text().size() <= cMax);
    check(answer.text().find('\0') == std::string::npos);
    const bool accepted = answer.accepted();
    check(!accepted || (answer.text().find("OK") != std::string::npos && answer.text().find("T0K3N") != std::string::npos));
    check(!(accepted && answer.overlong()));
    // More bytes never take an acceptance back, unless they overflow.
    check(!acceptedBefore || accepted || answer.overlong());
    acceptedBefore = accepted;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static const bool registered = [] {
    sl::CurlInterface::pushCreateCurlWrapperMethod(sl::CurlInterface::CURL_DETECTION, noCurl);
    sl::SocketInterface::pushCreateSocketWrapperMethod(noSockets);
    sl::OsSpecificDetectInternetSettingsInterface::pushCreateOsSpecificWrapperMethod(noSystem);
    return true;
  }();
  (void)registered;
  if (size == 0) return 0;
  const std::vector<std::string> rest = pieces(data + 1, size - 1);
  if ((data[0] & 1) == 0) collectHeaders(rest);
  else scanRelayAnswer(rest);
  return 0;
}
