#include "Encrypt.h"

#include "mem/Base64.h"
#include "razad_rand.h"

#include <cstddef>
#include <ctime>
#include <string_view>

namespace hx {
namespace {

constexpr std::string_view kMarker = cEncryptMarker;
// Each key byte is a draw reduced modulo this bound.
constexpr unsigned long kKeyBound = 251;

void applyKeyStream(std::string& bytes, std::size_t count, std::uint32_t seed)
{
  razad_rand generator(seed);
  for (std::size_t i = 0; i < count; ++i)
    bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ (generator.getRand() % kKeyBound));
}

// The texts scrambled here are short; their sizes fit the coder's int.
constexpr int kNoLineBreaks = -1;

// Base64 with "=" padding, no line breaks inside, one line feed at the end.
std::string base64Encode(const std::string& bytes)
{
  const int n = static_cast<int>(bytes.size());
  // The encoded blocks, then the padded last group and the line feed.
  std::string out(static_cast<std::size_t>(mem::Base64::estimate_encoded_size(n, kNoLineBreaks)) + 5, '\0');
  out.resize(static_cast<std::size_t>(mem::Base64().encode(bytes.data(), n, out.data(), kNoLineBreaks)));
  return out;
}

// Characters outside the alphabet ("=", line feeds, anything else) are passed
// over; k alphabet characters give k * 6 / 8 bytes.
std::string base64Decode(std::string_view text)
{
  std::string out(text.size() * 3 / 4 + 2, '\0');
  out.resize(static_cast<std::size_t>(
      mem::Base64().decode(text.data(), static_cast<int>(text.size()), out.data())));
  return out;
}

}  // namespace

std::string encrypt(const std::string& text, std::uint32_t seed)
{
  const std::size_t n = text.size();
  std::string buffer = text;
  for (int i = 0; i < 4; ++i)
    buffer += static_cast<char>((seed >> (8 * i)) & 0xFF);
  applyKeyStream(buffer, n, seed);
  return std::string(kMarker) + base64Encode(buffer);
}

std::string encrypt(const std::string& text, int base)
{
  const auto hours = static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::time(nullptr)) / 3600);
  return encrypt(text, static_cast<std::uint32_t>(base) + hours);
}

std::string decrypt(const std::string& text)
{
  if (!isDecrypted(text))
    return text;
  std::string bytes = base64Decode(std::string_view(text).substr(kMarker.size()));
  if (bytes.size() < 4)
    return std::string();
  const std::size_t m = bytes.size() - 4;
  std::uint32_t seed = 0;
  for (int i = 0; i < 4; ++i)
    seed |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[m + i])) << (8 * i);
  bytes.resize(m);
  applyKeyStream(bytes, m, seed);
  return bytes;
}

bool isDecrypted(const std::string& text) { return std::string_view(text).starts_with(kMarker); }

}  // namespace hx
