#include "graphic/ColorFilter.h"

#include "mem/MemoryAtomList.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using hx::ColorFilter;
using hx::mem::MemoryAtomList;

std::string wire(const ColorFilter& f)
{
  MemoryAtomList out;
  f.serialize(out);
  std::string s;
  out.peek(s);
  return s;
}

ColorFilter read(const std::string& bytes, unsigned* left = nullptr)
{
  MemoryAtomList in(bytes.data(), static_cast<unsigned>(bytes.size()));
  ColorFilter f;
  f.deserialize(in);
  if (left) *left = in.size();
  return f;
}

ColorFilter offsets(short r, short g, short b, short a) { return ColorFilter(r, 1.0f, g, 1.0f, b, 1.0f, a, 1.0f); }
ColorFilter scales(float r, float g, float b, float a) { return ColorFilter(0, r, 0, g, 0, b, 0, a); }

std::string text(const ColorFilter& f)
{
  std::ostringstream os;
  os << f;
  return os.str();
}

TEST(ColorFilter, CompactFormExamples)
{
  EXPECT_EQ(wire(offsets(0, 0, 0, 0)), std::string(1, '\0'));
  EXPECT_EQ(wire(offsets(10, 0, 0, 0)), std::string("\x02\x00\x00\x00\x00\x0A\x00\x00\x00", 9));
  EXPECT_EQ(wire(scales(0.5f, 1.0f, 1.0f, 1.0f)), std::string("\x01\x00\x01\x00\x01\x80\x00\x00\x01", 9));
  const ColorFilter both(-2, 2.0f, 3, 1.0f, 0, 1.0f, 0, 1.0f);
  EXPECT_EQ(wire(both), std::string("\x03\x00\x00\x03\x00\xFE\xFF\x00\x00"
                                    "\x00\x01\x00\x01\x00\x02\x00\x01",
                                    17));
}

TEST(ColorFilter, ScalesRoundHalfUpAndTruncate)
{
  const struct {
    float in;
    std::uint16_t out;
  } cases[] = {{1.999f, 512}, {-0.001f, 0}, {1.0f, 256}, {0.5f, 128}, {0.001f, 0}, {0.002f, 1}, {255.99f, 65533}};
  for (const auto& c : cases) EXPECT_EQ(scales(c.in, 1, 1, 1).scale(ColorFilter::Red), c.out) << c.in;
  EXPECT_FALSE(scales(1, 1, 1, 1).scalingOn());
  EXPECT_TRUE(scales(1, 1, 1.5f, 1).scalingOn());
}

TEST(ColorFilter, CombinedOffsetsAreHeldToByteRange)
{
  const struct {
    short a, b;
    std::int16_t out;
  } cases[] = {{200, 100, 255}, {-50, 20, 0}, {10, 20, 30}, {-5, 5, 0}};
  for (const auto& c : cases) {
    ColorFilter f = offsets(c.a, 0, 0, 0);
    f.AssignCombination(offsets(c.b, 0, 0, 0));
    EXPECT_EQ(f.offset(ColorFilter::Red), c.out) << c.a << " + " << c.b;
    EXPECT_EQ(f.offsetsOn(), c.out != 0);
  }
}

TEST(ColorFilter, CombinedScalesMultiplyWithoutFalseSaturation)
{
  const struct {
    float a, b;
    std::uint16_t out;
  } cases[] = {{0.5f, 0.5f, 64}, {2.0f, 1.0f, 512}, {1.0f, 1.0f, 256}, {255.0f, 255.0f, 65535}, {0.0f, 3.0f, 0}};
  for (const auto& c : cases) {
    ColorFilter f = scales(c.a, 1, 1, 1);
    ColorFilter other = scales(c.b, 1, 1, 1.5f);  // the alpha scale keeps the other filter's scaling on
    f.AssignCombination(other);
    EXPECT_EQ(f.scale(ColorFilter::Red), c.out) << c.a << " x " << c.b;
  }
  // 1.0 x 1.0 is the identity: the scaling switches off again.
  ColorFilter f = scales(1, 1, 1, 0.5f);
  f.AssignCombination(scales(1, 1, 1, 2.0f));
  EXPECT_FALSE(f.scalingOn());
  EXPECT_EQ(f.scale(ColorFilter::Alpha), 256);
}

TEST(ColorFilter, IdentityCombinedWithIdentityStaysIdentity)
{
  ColorFilter f;
  f.AssignCombination(ColorFilter());
  EXPECT_FALSE(f.offsetsOn());
  EXPECT_FALSE(f.scalingOn());
  EXPECT_TRUE(f.equals(ColorFilter()));
}

TEST(ColorFilter, AHalfThatIsOffCombinesAsIdentity)
{
  // Reading a scaling-only form keeps the old offsets with the switch off;
  // they must not come back into force through a combination.
  ColorFilter stale = offsets(40, 0, 0, 0);
  MemoryAtomList in(std::string("\x01\x00\x01\x00\x01\x80\x00\x00\x01", 9).data(), 9);
  stale.deserialize(in);
  EXPECT_FALSE(stale.offsetsOn());
  EXPECT_EQ(stale.offset(ColorFilter::Red), 40);
  stale.AssignCombination(offsets(5, 0, 0, 0));
  EXPECT_EQ(stale.offset(ColorFilter::Red), 5);
  // Only this filter's offsets on: they stay.
  ColorFilter kept = offsets(7, 0, 0, 0);
  kept.AssignCombination(scales(0.5f, 1, 1, 1));
  EXPECT_EQ(kept.offset(ColorFilter::Red), 7);
  EXPECT_EQ(kept.scale(ColorFilter::Red), 128);
}

TEST(ColorFilter, ReadsWhatTheFlagByteAnnounces)
{
  const std::string offsetBytes("\x01\x00\x02\x00\x03\x00\x04\x00", 8);
  const std::string scaleBytes("\x00\x02\x00\x01\x80\x00\x00\x01", 8);
  unsigned left = 0;
  // 0x06: offsets only (bit 0 clear), the scale bytes stay in the buffer.
  ColorFilter f = read("\x06" + offsetBytes + scaleBytes, &left);
  EXPECT_TRUE(f.offsetsOn());
  EXPECT_FALSE(f.scalingOn());
  EXPECT_EQ(f.offset(ColorFilter::Blue), 1);
  EXPECT_EQ(f.offset(ColorFilter::Alpha), 4);
  EXPECT_EQ(left, 8u);
  f = read("\x03" + offsetBytes + scaleBytes, &left);
  EXPECT_TRUE(f.offsetsOn());
  EXPECT_TRUE(f.scalingOn());
  EXPECT_EQ(f.scale(ColorFilter::Blue), 512);
  EXPECT_EQ(f.scale(ColorFilter::Red), 128);
  EXPECT_EQ(left, 0u);
  f = read("\x01" + scaleBytes, &left);
  EXPECT_FALSE(f.offsetsOn());
  EXPECT_TRUE(f.scalingOn());
  EXPECT_EQ(left, 0u);
  // Announced values that are the identity restore the normal form.
  f = read(std::string("\x03", 1) + std::string(8, '\0') + std::string("\x00\x01\x00\x01\x00\x01\x00\x01", 8), &left);
  EXPECT_FALSE(f.offsetsOn());
  EXPECT_FALSE(f.scalingOn());
}

TEST(ColorFilter, AFormTheBufferDoesNotHoldWholeIsRefusedAsNoFilter)
{
  const std::string offsetBytes("\x01\x00\x02\x00\x03\x00\x04\x00", 8);
  const std::string scaleBytes("\x00\x02\x00\x01\x80\x00\x00\x01", 8);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"no flag byte", ""},
      {"offsets cut short", std::string("\x02\x05", 2)},
      {"scales cut short", "\x01" + scaleBytes.substr(0, 7)},
      {"scales missing", "\x01"},
      {"scales cut short after whole offsets", "\x03" + offsetBytes + scaleBytes.substr(0, 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryAtomList in(c.bytes.data(), static_cast<unsigned>(c.bytes.size()));
    // A filter in force before: nothing of it nor of the form stays.
    ColorFilter f(9, 0.5f, 9, 0.5f, 9, 0.5f, 9, 0.5f);
    EXPECT_EQ(f.deserialize(in), hx::sl_DataContentError);
    EXPECT_EQ(in.size(), 0u);
    EXPECT_FALSE(f.offsetsOn());
    EXPECT_FALSE(f.scalingOn());
    for (ColorFilter::Channel channel : {ColorFilter::Blue, ColorFilter::Green, ColorFilter::Red, ColorFilter::Alpha}) {
      EXPECT_EQ(f.offset(channel), 0);
      EXPECT_EQ(f.scale(channel), ColorFilter::kUnitScale);
    }
    EXPECT_TRUE(f.equals(ColorFilter()));
  }
  // A whole form is read, and what follows it stays.
  MemoryAtomList whole(std::string("\x01" + scaleBytes + "\x07").data(), 10);
  ColorFilter f;
  EXPECT_EQ(f.deserialize(whole), hx::NoError);
  EXPECT_TRUE(f.scalingOn());
  EXPECT_EQ(f.scale(ColorFilter::Blue), 512);
  EXPECT_EQ(whole.size(), 1u);
}

TEST(ColorFilter, RoundTrip)
{
  const ColorFilter filters[] = {ColorFilter(), offsets(-300, 2, 0, 9), scales(0.25f, 3, 1, 1),
                                 ColorFilter(1, 0.5f, 2, 0.75f, 3, 1.25f, 4, 1.5f)};
  for (const ColorFilter& f : filters) {
    const ColorFilter back = read(wire(f));
    EXPECT_TRUE(back.equals(f)) << f;
  }
}

TEST(ColorFilter, EqualsLooksOnlyAtHalvesInForce)
{
  ColorFilter a = scales(1, 1, 1, 1);
  ColorFilter b = offsets(0, 0, 0, 0);
  EXPECT_TRUE(a.equals(b));
  // Two filters with the scaling off but different stored scales.
  ColorFilter c = offsets(3, 0, 0, 0);
  ColorFilter d = offsets(3, 0, 0, 0);
  MemoryAtomList in(std::string("\x01\x00\x02\x00\x02\x00\x02\x00\x02", 9).data(), 9);
  d.deserialize(in);  // scales 2.0 with the scaling on and the offsets off
  MemoryAtomList again(std::string("\x02\x00\x00\x00\x00\x03\x00\x00\x00", 9).data(), 9);
  d.deserialize(again);  // offsets back, scaling off: the 512s stay stored
  EXPECT_EQ(d.scale(ColorFilter::Red), 512);
  EXPECT_TRUE(c.equals(d));
  EXPECT_FALSE(c.equals(offsets(4, 0, 0, 0)));
  EXPECT_FALSE(c.equals(ColorFilter(3, 2.0f, 0, 1, 0, 1, 0, 1)));
}

TEST(ColorFilter, LogText)
{
  EXPECT_EQ(text(ColorFilter()), "color filter is disabled.");
  EXPECT_EQ(text(offsets(1, -2, 3, 4)),
            "red, offset: 1; green, offset: -2; blue, offset: 3; alpha, offset: 4");
  EXPECT_EQ(text(scales(0.5f, 1, 2, 1)),
            "red, scaling: 128; green, scaling: 256; blue, scaling: 512; alpha, scaling: 256");
  EXPECT_EQ(text(ColorFilter(1, 0.5f, 0, 1, 0, 1, 0, 1)),
            "red, offset: 1, scaling: 128; green, offset: 0, scaling: 256; blue, offset: 0, scaling: 256; "
            "alpha, offset: 0, scaling: 256");
}

}  // namespace
