#include "graphic/ColorFilter.h"

#include "mem/MemoryAtomList.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <utility>

namespace hx {
namespace {

constexpr std::uint8_t kOffsetsFlag = 2;
constexpr std::uint8_t kScalingFlag = 1;

std::uint16_t scaleFromFloat(float scale)
{
  const double v = std::trunc(static_cast<double>(scale) * 256.0 + 0.5);
  if (std::isnan(v)) return 0;
  // Out-of-range values keep their low 16 bits, as an integer conversion would.
  const double held = std::clamp(v, -9.0e18, 9.0e18);
  return static_cast<std::uint16_t>(static_cast<std::int64_t>(held));
}

void put16(unsigned char* at, std::uint16_t v)
{
  at[0] = static_cast<unsigned char>(v);
  at[1] = static_cast<unsigned char>(v >> 8);
}

std::uint16_t get16(const unsigned char* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); }

}  // namespace

ColorFilter::ColorFilter(short redOffset, float redScale, short greenOffset, float greenScale, short blueOffset,
                         float blueScale, short alphaOffset, float alphaScale)
    : mOffsets{blueOffset, greenOffset, redOffset, alphaOffset},
      mScales{scaleFromFloat(blueScale), scaleFromFloat(greenScale), scaleFromFloat(redScale), scaleFromFloat(alphaScale)}
{
  mOffsetsOn = anyOffset();
  mScalingOn = anyScale();
}

bool ColorFilter::anyOffset() const
{
  return std::any_of(std::begin(mOffsets), std::end(mOffsets), [](std::int16_t o) { return o != 0; });
}

bool ColorFilter::anyScale() const
{
  return std::any_of(std::begin(mScales), std::end(mScales), [](std::uint16_t s) { return s != kUnitScale; });
}

void ColorFilter::CheckOffsetFilter()
{
  if (mOffsetsOn && !anyOffset()) mOffsetsOn = false;
}

void ColorFilter::CheckScalingFilter()
{
  if (mScalingOn && !anyScale()) mScalingOn = false;
}

void ColorFilter::AssignCombination(const ColorFilter& other)
{
  if (mOffsetsOn || other.mOffsetsOn) {
    if (other.mOffsetsOn) {
      for (int c = 0; c < 4; ++c) {
        const int mine = mOffsetsOn ? mOffsets[c] : 0;
        mOffsets[c] = static_cast<std::int16_t>(std::clamp(mine + other.mOffsets[c], 0, 255));
      }
    }
    mOffsetsOn = anyOffset();
  }
  if (mScalingOn || other.mScalingOn) {
    if (other.mScalingOn) {
      for (int c = 0; c < 4; ++c) {
        const std::uint32_t mine = mScalingOn ? mScales[c] : kUnitScale;
        const std::uint32_t product = (mine * other.mScales[c]) >> 8;
        mScales[c] = static_cast<std::uint16_t>(std::min<std::uint32_t>(product, 65535u));
      }
    }
    mScalingOn = anyScale();
  }
}

bool ColorFilter::equals(const ColorFilter& other) const
{
  if (mOffsetsOn != other.mOffsetsOn || mScalingOn != other.mScalingOn) return false;
  if (mOffsetsOn && !std::equal(std::begin(mOffsets), std::end(mOffsets), std::begin(other.mOffsets))) return false;
  if (mScalingOn && !std::equal(std::begin(mScales), std::end(mScales), std::begin(other.mScales))) return false;
  return true;
}

void ColorFilter::serialize(mem::MemoryAtomList& out) const
{
  unsigned char bytes[17];
  unsigned n = 0;
  bytes[n++] = static_cast<unsigned char>((mOffsetsOn ? kOffsetsFlag : 0) | (mScalingOn ? kScalingFlag : 0));
  if (mOffsetsOn)
    for (const std::int16_t o : mOffsets) put16(bytes + std::exchange(n, n + 2), static_cast<std::uint16_t>(o));
  if (mScalingOn)
    for (const std::uint16_t s : mScales) put16(bytes + std::exchange(n, n + 2), s);
  out.push_back(bytes, n);
}

ErrorID ColorFilter::deserialize(mem::MemoryAtomList& in)
{
  const auto refused = [&] {
    in.pop_front(in.size());
    *this = ColorFilter();
    return sl_DataContentError;
  };
  unsigned char flags = 0;
  if (in.pop_front(&flags, 1) != 1) return refused();
  const bool offsetsOn = flags >= kOffsetsFlag;
  const bool scalingOn = (flags & kScalingFlag) != 0;
  if (in.size() < (offsetsOn ? 8u : 0u) + (scalingOn ? 8u : 0u)) return refused();
  mOffsetsOn = offsetsOn;
  mScalingOn = scalingOn;
  if (mOffsetsOn) {
    unsigned char bytes[8];
    in.pop_front(bytes, sizeof bytes);
    for (int c = 0; c < 4; ++c) mOffsets[c] = static_cast<std::int16_t>(get16(bytes + 2 * c));
    CheckOffsetFilter();
  }
  if (mScalingOn) {
    unsigned char bytes[8];
    in.pop_front(bytes, sizeof bytes);
    for (int c = 0; c < 4; ++c) mScales[c] = get16(bytes + 2 * c);
    CheckScalingFilter();
  }
  return NoError;
}

std::ostream& operator<<(std::ostream& os, const ColorFilter& f)
{
  if (!f.offsetsOn() && !f.scalingOn()) return os << "color filter is disabled.";
  static constexpr struct {
    const char* name;
    ColorFilter::Channel channel;
  } order[] = {{"red", ColorFilter::Red}, {"green", ColorFilter::Green}, {"blue", ColorFilter::Blue},
               {"alpha", ColorFilter::Alpha}};
  const char* separator = "";
  for (const auto& c : order) {
    os << separator << c.name;
    if (f.offsetsOn()) os << ", offset: " << f.offset(c.channel);
    if (f.scalingOn()) os << ", scaling: " << f.scale(c.channel);
    separator = "; ";
  }
  return os;
}

}  // namespace hx
