// Stored scrambled texts come from settings files and command lines: decrypt
// must take any bytes, with or without the marker, and encrypt must undo.
#include "Encrypt.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string input(reinterpret_cast<const char*>(data), size);
  hx::decrypt(input);
  hx::decrypt(hx::cEncryptMarker + input);

  std::uint32_t seed = 0;
  for (std::size_t i = 0; i < size && i < 4; ++i)
    seed |= static_cast<std::uint32_t>(data[i]) << (8 * i);
  if (hx::decrypt(hx::encrypt(input, seed)) != input)
    std::abort();
  return 0;
}
