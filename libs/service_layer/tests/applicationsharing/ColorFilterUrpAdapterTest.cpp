#include "applicationsharing/ColorFilterUrpAdapter.h"

#include "LogCapture.h"
#include "presentation/CppTypeInfo.h"
#include "presentation/PropertyInfo.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/SerializationContext.h"
#include "support/AtomBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using service::applicationsharing::ColorFilterUrpAdapter;
using Bytes = std::vector<unsigned char>;
using service::testing::bytesOf;

// The bytes the reflected form carries in "mAdapter".
Bytes adapterBytesOf(const ColorFilterUrpAdapter& value)
{
  sl::asUrpXml(value);
  return bytesOf(value.mAdapter);
}

ColorFilterUrpAdapter filterOf(const hx::ColorFilter& filter) { return ColorFilterUrpAdapter(filter); }

TEST(ColorFilterUrpAdapter, CompactFormByFilter)
{
  struct Row {
    const char* what;
    hx::ColorFilter filter;
    Bytes bytes;
  };
  const Row rows[] = {
      {"neutral", hx::ColorFilter(), {0}},
      {"red offset 10", hx::ColorFilter(10, 1.0f, 0, 1.0f, 0, 1.0f, 0, 1.0f), {2, 0, 0, 0, 0, 10, 0, 0, 0}},
      {"offsets and scales",
       hx::ColorFilter(-1, 0.5f, 0, 1.0f, 3, 2.0f, 0, 1.0f),
       {3, 3, 0, 0, 0, 0xff, 0xff, 0, 0, 0x00, 0x02, 0x00, 0x01, 0x80, 0x00, 0x00, 0x01}},
  };
  for (const Row& row : rows) {
    const ColorFilterUrpAdapter value = filterOf(row.filter);
    EXPECT_EQ(adapterBytesOf(value), row.bytes) << row.what;
    // A second serialisation writes the same bytes, none left from the first.
    EXPECT_EQ(adapterBytesOf(value), row.bytes) << row.what;
  }
}

TEST(ColorFilterUrpAdapter, RoundTripThroughTheXmlCodec)
{
  const ColorFilterUrpAdapter source = filterOf(hx::ColorFilter(-1, 0.5f, 7, 1.0f, 3, 2.0f, 0, 1.25f));
  const auto buffer = sl::asUrpXml(source);
  std::string xml;
  buffer->mXml.peek(xml);
  EXPECT_NE(xml.find("ColorFilter"), std::string::npos) << xml;
  EXPECT_NE(xml.find("sl:byteArray"), std::string::npos) << xml;

  ColorFilterUrpAdapter back;
  sl::asNative(back, buffer->mXml, buffer->mBinary, {});
  EXPECT_TRUE(back.equals(source));
  EXPECT_EQ(back.offset(hx::ColorFilter::Green), 7);
  EXPECT_EQ(back.scale(hx::ColorFilter::Alpha), 320);
}

TEST(ColorFilterUrpAdapter, AllUnitScalesReadBackAsAbsent)
{
  // A peer that announces scales (flag 3) but sends 256 for all four.
  ColorFilterUrpAdapter carrier;
  const Bytes announced = {3, 5, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1};
  hx::mem::MemoryAtomList list(announced.data(), static_cast<unsigned>(announced.size()));
  carrier.hx::ColorFilter::deserialize(list);
  EXPECT_TRUE(carrier.offsetsOn());
  EXPECT_FALSE(carrier.scalingOn());
  // Written again, the filter carries its offsets only.
  EXPECT_EQ(adapterBytesOf(carrier), (Bytes{2, 5, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ColorFilterUrpAdapter, AFormCutShortReadsAsNoFilterWithOneLogLine)
{
  // A peer's offsets-only form (nine bytes) whose flag byte also announces
  // the scales, which never follow: read as scales of 0 it would paint the
  // window black.
  const ColorFilterUrpAdapter source = filterOf(hx::ColorFilter(10, 1.0f, 0, 1.0f, 0, 1.0f, 0, 1.0f));
  const auto buffer = sl::asUrpXml(source);
  Bytes binary = bytesOf(buffer->mBinary);
  ASSERT_EQ(binary, (Bytes{2, 0, 0, 0, 0, 10, 0, 0, 0}));
  binary[0] = 3;
  const hx::mem::MemoryAtomList cut(binary.data(), static_cast<unsigned>(binary.size()));

  norvale::testing::LogCapture capture;
  ColorFilterUrpAdapter back = filterOf(hx::ColorFilter(0, 0.5f, 0, 1.0f, 0, 1.0f, 0, 1.0f));
  sl::asNative(back, buffer->mXml, cut, {});
  EXPECT_FALSE(back.scalingOn());
  EXPECT_FALSE(back.offsetsOn());
  EXPECT_EQ(back.scale(hx::ColorFilter::Red), hx::ColorFilter::kUnitScale);
  EXPECT_TRUE(back.equals(hx::ColorFilter()));
  EXPECT_EQ(capture.linesWith("ColorFilter: 9 bytes do not hold a whole filter").size(), 1u);

  // The whole form still reads, without a line.
  ColorFilterUrpAdapter whole;
  sl::asNative(whole, buffer->mXml, buffer->mBinary, {});
  EXPECT_TRUE(whole.equals(source));
  EXPECT_EQ(capture.linesWith("ColorFilter:").size(), 1u);
}

TEST(ColorFilterUrpAdapter, TypeRecordNamesTheWireType)
{
  const sl::TypeInfo* record = ColorFilterUrpAdapter::getStaticTypeInfo();
  EXPECT_STREQ(record->GetXmlName_c_str(), "ColorFilter");
  ASSERT_EQ(record->mProperties.size(), 1u);
  EXPECT_STREQ(record->mProperties.front()->mType->GetXmlName_c_str(), "sl:byteArray");
  EXPECT_EQ(record->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT) & 64, 64);
}

TEST(ColorFilterUrpAdapter, CopiesTakeTheFilterButNotTheBytes)
{
  const ColorFilterUrpAdapter source = filterOf(hx::ColorFilter(10, 1.0f, 0, 1.0f, 0, 1.0f, 0, 1.0f));
  adapterBytesOf(source);
  ASSERT_NE(source.mAdapter.size(), 0u);
  const ColorFilterUrpAdapter copy(source);
  EXPECT_TRUE(copy.equals(source));
  EXPECT_EQ(copy.mAdapter.size(), 0u);
}

}  // namespace
