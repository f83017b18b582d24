// A fetched description may be a zip archive, unpacked in memory. Any bytes
// must either unpack within the bound or be refused without fault.
#include "update/private/UpdateBase.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
  std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string before = bytes;
  const hx::ErrorID result = service::UpdateBase::tryUnzip(bytes);
  if (result != hx::NoError && bytes != before) std::abort();  // a refusal leaves the bytes
  if (bytes.size() > service::UpdateBase::cMaxUnzippedBytes && bytes != before) std::abort();
  return 0;
}
