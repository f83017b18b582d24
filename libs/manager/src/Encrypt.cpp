#include "Encrypt.h"

#include "razad_rand.h"

#include <cstddef>
#include <ctime>
#include <string_view>

namespace hx {
namespace {

constexpr std::string_view kMarker = cEncryptMarker;
// Each key byte is a draw reduced modulo this bound.
constexpr unsigned long kKeyBound = 251;

constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void applyKeyStream(std::string& bytes, std::size_t count, std::uint32_t seed)
{
  razad_rand generator(seed);
  for (std::size_t i = 0; i < count; ++i)
    bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ (generator.getRand() % kKeyBound));
}

// Base64 with "=" padding, no line breaks inside, one line feed at the end.
std::string base64Encode(const std::string& bytes)
{
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4 + 1);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16 |
                                static_cast<unsigned char>(bytes[i + 1]) << 8 | static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6)
      out += kBase64Alphabet[(group >> shift) & 0x3F];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2)
      group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kBase64Alphabet[(group >> 18) & 0x3F];
    out += kBase64Alphabet[(group >> 12) & 0x3F];
    out += rest == 2 ? kBase64Alphabet[(group >> 6) & 0x3F] : '=';
    out += '=';
  }
  out += '\n';
  return out;
}

// Characters outside the alphabet ("=", line feeds, anything else) are passed
// over; k alphabet characters give k * 6 / 8 bytes.
std::string base64Decode(std::string_view text)
{
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    const std::size_t value = kBase64Alphabet.find(c);
    if (value == std::string_view::npos)
      continue;
    bits = (bits << 6 | static_cast<std::uint32_t>(value)) & 0xFFFFFF;
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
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
