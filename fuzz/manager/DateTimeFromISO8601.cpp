// Date-time texts arrive from peers and the server in messages. Any text must
// read without fault, and what reads as an ordinary date must write and read
// back to the same instant.
#include "time/DateTime.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
constexpr std::int64_t kYear1 = -62'135'596'800;        // 0001-01-01T00:00:00Z
constexpr std::int64_t kYear10000 = 253'402'300'800;    // 10000-01-01T00:00:00Z
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  bool ok = false;
  const hx::time::DateTime t = hx::time::DateTime::FromISO8601(text, ok, false);
  if (!ok) {
    if (t.seconds() != 0 || t.milliseconds() != 0) std::abort();
    return 0;
  }
  if (t.seconds() < kYear1 || t.seconds() >= kYear10000 || t.milliseconds() > 999) return 0;
  bool again = false;
  const hx::time::DateTime back = hx::time::DateTime::FromISO8601(t.ToISO8601_w_MS(true), again, false);
  if (!again || !(back == t)) std::abort();
  return 0;
}
