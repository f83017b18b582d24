#pragma once
// PNG streams built by the tests themselves, framed with zlib's own CRC and
// compressor, independent of the code under test.
#include <cstdint>
#include <string>
#include <zlib.h>

namespace pngtest {

inline const std::string kSignature("\x89PNG\r\n\x1a\n", 8);

inline std::string big32(std::uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

inline std::string chunk(const std::string& type, const std::string& data)
{
  const std::string body = type + data;
  const auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
  return big32(std::uint32_t(data.size())) + body + big32(crc);
}

inline std::string ihdrData(std::uint32_t w, std::uint32_t h, int depth, int type, int interlace = 0)
{
  return big32(w) + big32(h) + std::string{char(depth), char(type), 0, 0, char(interlace)};
}

inline std::string zlibOf(const std::string& raw)
{
  uLongf n = compressBound(uLong(raw.size()));
  std::string out(n, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()));
  out.resize(n);
  return out;
}

}  // namespace pngtest
