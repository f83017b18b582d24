// The helper's host key files: any bytes give a consistent RSA key or a
// refusal with its reason. A key that is taken writes back into bytes that
// read as the same key, and libssh takes it.
#include "HostKeyFile.h"

#include <openssl/evp.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string error;
  nsftp::EvpKey key = nsftp::HostKeyFile::decode(bytes, error);
  if (!key) {
    if (error.empty()) std::abort();
    return 0;
  }
  const int bits = EVP_PKEY_get_bits(key.get());
  if (bits < nsftp::HostKeyFile::kMinModulusBits || bits > nsftp::HostKeyFile::kMaxModulusBits) std::abort();
  const std::string written = nsftp::HostKeyFile::encode(key.get());
  std::string again;
  nsftp::EvpKey reread = nsftp::HostKeyFile::decode(written, again);
  if (!reread || EVP_PKEY_eq(key.get(), reread.get()) != 1) std::abort();
  if (!nsftp::HostKeyFile::toSshKey(key.get(), again)) std::abort();
  return 0;
}
