#include "graphic/RGBQUAD.h"

#include "time/Clock.h"

#include <cstdlib>
#include <ostream>

namespace hx {
namespace {

std::uint32_t weight(std::uint32_t pixel)
{
  const std::uint32_t alpha = pixel >> 24;
  return alpha <= 128 ? 256 - alpha : 255 - alpha;
}

std::uint32_t scaled(std::uint32_t w, std::uint32_t pixel, int shift) { return (w * ((pixel >> shift) & 0xFF)) >> 8; }

}  // namespace

void RGBQUAD::SetRandomColor()
{
  const std::uint64_t t1 = time::time_qs();
  const std::uint64_t t2 = time::time_qs();
  const std::uint64_t t3 = time::time_qs();
  value = static_cast<std::uint32_t>((t1 ^ (t2 << 8) ^ (t3 << 16)) % 0xFFFFFFu);
}

std::uint32_t RGBQUAD::RgbSquareDistance(std::uint32_t a, std::uint32_t b)
{
  const std::uint32_t wa = weight(a);
  const std::uint32_t wb = weight(b);
  std::uint32_t sum = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const std::int32_t d = static_cast<std::int32_t>(scaled(wa, a, shift)) - static_cast<std::int32_t>(scaled(wb, b, shift));
    sum += static_cast<std::uint32_t>(d * d);
  }
  return sum;
}

std::uint32_t RGBQUAD::ArgbSquareDistance(std::uint32_t a, std::uint32_t b)
{
  const std::int32_t dw = static_cast<std::int32_t>(weight(a)) - static_cast<std::int32_t>(weight(b));
  return RgbSquareDistance(a, b) + 3u * static_cast<std::uint32_t>(dw * dw);
}

void RGBQUAD::InterimValue(RGBQUAD& out, const RGBQUAD& a, const RGBQUAD& b, int factor)
{
  std::uint32_t v = out.value;
  for (const int shift : {16, 0, 8}) {
    const std::int64_t diff = std::llabs(static_cast<std::int64_t>((a.value >> shift) & 0xFF) -
                                         static_cast<std::int64_t>((b.value >> shift) & 0xFF));
    const auto channel = static_cast<std::uint32_t>((diff * factor) / 1024) & 0xFFu;
    v = (v & ~(0xFFu << shift)) | (channel << shift);
  }
  out.value = v;
}

void RGBQUAD::FlipBGRAToRGBAArea(std::uint32_t* values, int count)
{
  for (int i = 0; i < count; ++i) {
    const std::uint32_t v = values[i];
    values[i] = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
  }
}

std::ostream& operator<<(std::ostream& os, const RGBQUAD& c)
{
  return os << "red: " << unsigned(c.red()) << ", green: " << unsigned(c.green()) << ", blue: " << unsigned(c.blue());
}

}  // namespace hx
