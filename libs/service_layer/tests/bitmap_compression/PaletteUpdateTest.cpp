#include "bitmap_compression/PaletteUpdate.h"

#include "mem/MemoryAtomList.h"
#include "support/AtomBytes.h"
#include "presentation/PropertyInfo.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/SerializationContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using service::bmp_processing::PaletteUpdate;

using service::testing::listOf;

std::vector<unsigned char> serializedBytes(const PaletteUpdate& update)
{
  hx::mem::MemoryAtomList list;
  update.serialize(list);
  return service::testing::bytesOf(list);
}

PaletteUpdate filled()
{
  PaletteUpdate update;
  update.mFirstMap = {{3, 0x00010203}, {200, 0x00a0b0c0}};
  update.mSecondMap = {{5, 0x000000ff}, {6, 0x0000ff00}, {7, 0x00ff0000}, {8, 0x00ffffff}, {20, 0x00123456}};
  update.mMerges = {{9, 5}, {12, 20}};
  return update;
}

TEST(PaletteUpdate, EmptyUpdateIsFourZeroBytes)
{
  EXPECT_EQ(serializedBytes(PaletteUpdate()), (std::vector<unsigned char>{0, 0, 0, 0}));
}

TEST(PaletteUpdate, OneSecondMapEntry)
{
  PaletteUpdate update;
  update.mSecondMap[7] = 0x00ff57ff;
  EXPECT_EQ(serializedBytes(update),
            (std::vector<unsigned char>{0x00, 0x01, 0x01, 0x07, 0x01, 0xff, 0x57, 0xff, 0x00, 0x00}));
}

TEST(PaletteUpdate, RunsOfSlotSteps)
{
  struct Row {
    std::vector<std::uint32_t> slots;
    std::vector<unsigned char> runs;  // step, length pairs
  };
  const Row rows[] = {
      {{0, 1}, {0, 1, 1, 1}},
      {{5, 6, 7, 8, 20}, {5, 1, 1, 3, 12, 1}},
      {{2, 4, 6}, {2, 3}},
  };
  for (const Row& row : rows) {
    PaletteUpdate update;
    for (std::uint32_t slot : row.slots) update.mSecondMap[slot] = slot;
    const std::vector<unsigned char> bytes = serializedBytes(update);
    ASSERT_GE(bytes.size(), 3 + row.runs.size());
    EXPECT_EQ(bytes[1], row.slots.size());
    EXPECT_EQ(bytes[2], row.runs.size() / 2);
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 3, bytes.begin() + 3 + row.runs.size()), row.runs);
  }
}

TEST(PaletteUpdate, RepeatedSlotKeepsItsLastColour)
{
  // Section 2: two entries, runs (7, 1) and (0, 1): slot 7 twice.
  const std::vector<unsigned char> bytes = {0, 2, 2, 7, 1, 0, 1, 1, 0, 0, 0, 2, 0, 0, 0, 0};
  hx::mem::MemoryAtomList list = listOf(bytes);
  PaletteUpdate update;
  ASSERT_TRUE(update.deserialize(list));
  EXPECT_EQ(update.mSecondMap, (PaletteUpdate::ColorMap{{7, 2}}));
  EXPECT_EQ(list.size(), 0u);
}

TEST(PaletteUpdate, ByteFormRoundTripsAndLeavesWhatFollows)
{
  const PaletteUpdate source = filled();
  hx::mem::MemoryAtomList list;
  source.serialize(list);
  list.push_back("tail", 4);
  PaletteUpdate back;
  ASSERT_TRUE(back.deserialize(list));
  EXPECT_EQ(back.mFirstMap, source.mFirstMap);
  EXPECT_EQ(back.mSecondMap, source.mSecondMap);
  EXPECT_EQ(back.mMerges, source.mMerges);
  std::string rest;
  list.peek(rest);
  EXPECT_EQ(rest, "tail");
}

TEST(PaletteUpdate, EveryCutOfAValidFormIsRefusedWhole)
{
  const std::vector<unsigned char> bytes = serializedBytes(filled());
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    hx::mem::MemoryAtomList list(bytes.data(), static_cast<unsigned>(cut));
    PaletteUpdate update = filled();
    EXPECT_FALSE(update.deserialize(list)) << cut;
    EXPECT_TRUE(update.empty()) << cut;
    EXPECT_EQ(list.size(), cut);
  }
}

TEST(PaletteUpdate, RunsThatDoNotCoverTheEntriesAreRefused)
{
  // Section 2 claims three entries but its one run covers two.
  const std::vector<unsigned char> bytes = {0, 3, 1, 1, 2, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0};
  hx::mem::MemoryAtomList list = listOf(bytes);
  PaletteUpdate update;
  EXPECT_FALSE(update.deserialize(list));
  EXPECT_TRUE(update.empty());
}

TEST(PaletteUpdate, TypeRecord)
{
  const sl::TypeInfo* type = PaletteUpdate::getStaticTypeInfo();
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->mTypeName, "PaletteUpdate");
  EXPECT_EQ(type->mScope, "service::bmp_processing");
  EXPECT_EQ(type->mBaseClass, sl::IProperty::getStaticTypeInfo());
  ASSERT_EQ(type->mProperties.size(), 1u);
  EXPECT_EQ(type->mProperties[0]->mName, "mAdapter");
  EXPECT_EQ(type->mProperties[0]->mType->mXmlName, "sl:byteArray");
  ASSERT_NE(type->mClassVersion, nullptr);
  EXPECT_EQ(type->mClassVersion->mType, 64);
  EXPECT_EQ(type->mClassVersion->GetVersion(), "1.29");
  ASSERT_NE(type->mCreator, nullptr);
  const hx::smart_ptr::SmartPtr<sl::ISerializable> made(type->mCreator("", sl::IS_DATA, false, 0, 0));
  EXPECT_NE(dynamic_cast<PaletteUpdate*>(made.get()), nullptr);
}

TEST(PaletteUpdate, ReflectedFormRoundTrips)
{
  const PaletteUpdate source = filled();
  const auto buffer = sl::asUrpXml(source);
  std::string xml;
  buffer->mXml.peek(xml);
  EXPECT_NE(xml.find("sl:byteArray"), std::string::npos);

  PaletteUpdate back;
  sl::asNative(back, buffer->mXml, buffer->mBinary, {});
  EXPECT_EQ(back.mFirstMap, source.mFirstMap);
  EXPECT_EQ(back.mSecondMap, source.mSecondMap);
  EXPECT_EQ(back.mMerges, source.mMerges);
}

}  // namespace
