#include "domainmodel/values/SessionIdDeEncoderPolicy.h"

namespace application::dm {
namespace {
constexpr std::size_t kLength = 8;
constexpr unsigned kEncodedBits = 5;
}  // namespace

std::string SessionIdDeEncoderPolicy::createVersionEncodedSessionId(const std::string& id, unsigned int version)
{
  std::string encoded = id;
  const std::size_t n = encoded.size();
  for (unsigned j = 0; j < kEncodedBits && j < n; ++j) {
    char& c = encoded[n - 1 - j];
    c = static_cast<char>(((version >> j) & 1u) ? (c | 1) : (c & ~1));
  }
  return encoded;
}

unsigned int SessionIdDeEncoderPolicy::getMajorVersionFromSessionId(const std::string& id)
{
  if (!hasValidFormat(id)) return 0;
  unsigned int version = 0;
  for (unsigned k = 0; k < kEncodedBits; ++k)
    version |= (static_cast<unsigned char>(id[kLength - 1 - k]) & 1u) << k;
  return version;
}

bool SessionIdDeEncoderPolicy::hasValidFormat(const std::string& id) { return id.size() == kLength; }

}  // namespace application::dm
