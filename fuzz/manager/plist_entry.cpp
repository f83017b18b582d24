// Info.plist files come from bundles in the product repository and from
// downloaded tools: reading their version entries must take any bytes, XML or
// binary, and give a text or nothing.
#include "io/unix/ModuleSource.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  hx::platform::plistEntryFromBytes(bytes, "CFBundleShortVersionString");
  hx::platform::plistEntryFromBytes(bytes, "CFBundleVersion");
  return 0;
}
