#include "ClassVersion.h"

#include "Crc16.h"
#include "LogCapture.h"
#include "mem/MemoryAtomList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

using norvale::testing::LogCapture;
using sl::ClassVersion;
using Parts = ClassVersion::Parts;

constexpr ClassVersion::Type cReflected = ClassVersion::Type(64);

TEST(ClassVersion, ParsesAWordAndUpToFourNumbers)
{
  struct Case {
    const char* text;
    Parts parts;
  };
  const std::string longWord = std::string(40, 'w') + " 3.4";
  const Case cases[] = {
      {"Revision: 1.29 $", {1, 29, 0, 0}},
      {"v 2.3.4.5", {2, 3, 4, 5}},
      {"v 70000.1", {4464, 1, 0, 0}},
      {"1.2.3.4", {0, 0, 0, 0}},
      {"", {0, 0, 0, 0}},
      {"word", {0, 0, 0, 0}},
      {"v 1.2.3.4.5", {1, 2, 3, 4}},
      {"v 7.x.9", {7, 0, 0, 0}},
      {longWord.c_str(), {3, 4, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassVersion::parseVersion(c.text), c.parts) << c.text;
  }
  EXPECT_EQ(ClassVersion::parseVersion(nullptr), (Parts{0, 0, 0, 0}));
}

TEST(ClassVersion, ConstructionHashesTheNameAndPrintsShortVersions)
{
  const ClassVersion version(cReflected, "IProperty", "Revision: 1.29 $", "Revision: 1.29 $");
  hx::Crc16 crc;
  crc.crc16_update("IProperty", 9);
  EXPECT_EQ(version.mClassId, crc.value());
  EXPECT_EQ(version.mType, cReflected);
  EXPECT_EQ(version.GetVersion(), "1.29");
  EXPECT_EQ(version.GetCompatibleVersion(), "1.29");
  EXPECT_EQ(ClassVersion(cReflected, "C", "v 1.2.3.0", "v 1.2.0.4").GetVersion(), "1.2.3");
  EXPECT_EQ(ClassVersion(cReflected, "C", "v 1.2.3.0", "v 1.2.0.4").GetCompatibleVersion(), "1.2.0.4");
  EXPECT_EQ(ClassVersion().mType, ClassVersion::Type(0));
}

TEST(ClassVersion, CompatibilityResults)
{
  const ClassVersion current(cReflected, "Item", "Revision: 1.29 $", "Revision: 1.29 $");
  const ClassVersion newer(cReflected, "Item", "v 2.0", "v 2.0");
  const ClassVersion older(cReflected, "Item", "v 1.9", "v 1.9");
  const ClassVersion other(cReflected, "Other", "Revision: 1.29 $", "Revision: 1.29 $");
  const ClassVersion tolerant(cReflected, "Item", "v 2.0", "v 1.0");
  EXPECT_EQ(current.equals(current), hx::NoError);
  EXPECT_EQ(newer.equals(older), hx::sl_ProtocollVersionToNew);
  EXPECT_EQ(older.equals(newer), hx::sl_ProtocollVersionToOld);
  EXPECT_EQ(current.equals(other), hx::sl_ProtocollVersionMismatch);
  EXPECT_EQ(tolerant.equals(older), hx::NoError);
  EXPECT_EQ(older.equals(tolerant), hx::NoError);
}

TEST(ClassVersion, ByteFormIsEighteenHostOrderBytes)
{
  const ClassVersion version(cReflected, "Item", "v 1.2.3.4", "v 5.6.7.258");
  hx::mem::MemoryAtomList bytes;
  version.serialize(bytes);
  ASSERT_EQ(bytes.size(), ClassVersion::SizeOf());
  EXPECT_EQ(ClassVersion::SizeOf(), 18u);
  unsigned char raw[18];
  hx::mem::MemoryAtomList copy(bytes);
  copy.pop_front(raw, 18);
  unsigned short word = 0;
  std::memcpy(&word, raw, 2);
  EXPECT_EQ(word, version.mClassId);
  std::memcpy(&word, raw + 2, 2);
  EXPECT_EQ(word, 1);
  std::memcpy(&word, raw + 16, 2);
  EXPECT_EQ(word, 258);

  ClassVersion read;
  EXPECT_TRUE(read.deserialize(bytes));
  EXPECT_EQ(read.mClassId, version.mClassId);
  EXPECT_EQ(read.mVersion, version.mVersion);
  EXPECT_EQ(read.mCompatibleVersion, version.mCompatibleVersion);
  EXPECT_EQ(read.mType, ClassVersion::Type(0));
  EXPECT_EQ(bytes.size(), 0u);

  hx::mem::MemoryAtomList tooShort("0123456789", 10);
  EXPECT_FALSE(read.deserialize(tooShort));
  EXPECT_EQ(tooShort.size(), 10u);
  EXPECT_EQ(read.mVersion, version.mVersion);
}

TEST(ClassVersion, TextForms)
{
  const ClassVersion version(cReflected, "Item", "v 1.29", "v 1.2.3.4");
  std::ostringstream os;
  os << version;
  std::ostringstream id;
  id << std::hex << version.mClassId;
  EXPECT_EQ(os.str(), "class_id: 0x" + id.str() + ",\n version: 1.29.0.0\n compatible to: 1.2.3.4");

  sl::ClassVersionList list;
  list.push_back(version);
  std::ostringstream listText;
  listText << list;
  EXPECT_EQ(listText.str(), "class version list consisting of 1 layers:\n" + os.str() + "\n");
}

TEST(ClassVersionList, FindsLayersByNameAndComparesLayerByLayer)
{
  sl::ClassVersionList own;
  own.emplace_back(cReflected, "Outer", "v 2.0", "v 2.0");
  own.emplace_back(cReflected, "Inner", "Revision: 1.29 $", "Revision: 1.29 $");
  EXPECT_EQ(own.Find("Inner"), own.begin() + 1);
  EXPECT_EQ(own.Find("Missing"), own.end());

  sl::ClassVersionList remote = own;
  EXPECT_EQ(own.equals(remote), hx::NoError);
  remote[1] = ClassVersion(cReflected, "Inner", "v 1.0", "v 1.0");
  EXPECT_EQ(own.equals(remote), hx::sl_ProtocollVersionToNew);

  LogCapture capture;
  remote.pop_back();
  remote.push_back(own[1]);
  remote.push_back(own[1]);
  EXPECT_EQ(own.equals(remote), hx::sl_ProtocollVersionMismatch);
  const auto lines = capture.linesWith("different number of class objects are stacked (own size: 2, remote size: 3)!");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines.front().level, 1);
}

}  // namespace
