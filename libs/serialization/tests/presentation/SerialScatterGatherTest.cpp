#include "presentation/SerialScatterGather.h"

#include "support/Bytes.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using hx::mem::MemoryAtomList;
using hx::smart_ptr::SmartPtr;
using sl::SerialScatterGather;
using sl::TransportProperties;

using sl::testing::bytesOf;

TEST(SerialScatterGather, NewBuffersAreEmptyWithoutChannelFromThePool)
{
  SmartPtr<SerialScatterGather> plain(new SerialScatterGather);
  SmartPtr<SerialScatterGather> flagged(new SerialScatterGather(true, false));
  for (const SerialScatterGather* b : {plain.get(), flagged.get()}) {
    EXPECT_EQ(b->mPriorityLevel, 0);
    EXPECT_EQ(b->mChannelId, -2);
    EXPECT_EQ(b->mTimeStamp, 0u);
    EXPECT_TRUE(b->mBinary.empty());
    EXPECT_TRUE(b->mXml.empty());
    EXPECT_FALSE(b->GetStackProperties());
    EXPECT_FALSE(b->GetApplicationProperties());
    EXPECT_TRUE(b->good());
    EXPECT_GE(hx::mem::CachingAllocatorBase::SlotOf(b).chunk, 0);  // placed in a pool slot
  }
}

TEST(SerialScatterGather, StackPropertiesSetTheLevel)
{
  SmartPtr<SerialScatterGather> b(new SerialScatterGather);
  SmartPtr<TransportProperties> five(new TransportProperties(5));
  b->SetStackProperties(five);
  EXPECT_EQ(b->mPriorityLevel, 5);
  EXPECT_EQ(b->GetStackProperties().get(), five.get());
  SmartPtr<TransportProperties> app(new TransportProperties(8));
  b->SetApplicationProperties(app);
  EXPECT_EQ(b->mPriorityLevel, 5);  // application properties do not decide the level
  b->SetStackProperties(SmartPtr<TransportProperties>());
  EXPECT_EQ(b->mPriorityLevel, 0);
  EXPECT_FALSE(b->GetStackProperties());
}

TEST(SerialScatterGather, ACopyKeepsItsContentAfterTheSourceIsConsumed)
{
  SmartPtr<SerialScatterGather> source(new SerialScatterGather);
  source->mXml.write("<Msg/>");
  *source << std::string(10000, 'b');  // more than one block
  source->mChannelId = 3;
  source->mTimeStamp = 77;
  source->SetStackProperties(SmartPtr<TransportProperties>(new TransportProperties(7)));

  SmartPtr<SerialScatterGather> copy(new SerialScatterGather(*source));
  std::string text;
  *source >> text;
  source->mXml.pop_front(source->mXml.size());
  ASSERT_TRUE(source->mBinary.empty());

  EXPECT_EQ(bytesOf(copy->mXml), "<Msg/>");
  std::string copied;
  *copy >> copied;
  EXPECT_EQ(copied, std::string(10000, 'b'));
  EXPECT_EQ(copy->mChannelId, 3);
  EXPECT_EQ(copy->mTimeStamp, 77u);
  EXPECT_EQ(copy->mPriorityLevel, 7);
  EXPECT_EQ(copy->GetStackProperties().get(), source->GetStackProperties().get());
}

TEST(SerialScatterGather, StreamOperatorsRoundTripInOrder)
{
  SerialScatterGather b;
  MemoryAtomList list;
  list.write("list bytes");
  const char raw[3] = {1, 2, 3};
  const unsigned long number = 0x0102030405060708ul;
  const std::string zeros("z\0\0", 3);
  b << std::string("text") << std::string() << zeros << list << std::pair<const void*, unsigned>(raw, 3) << number;
  EXPECT_EQ(list.size(), 10u);  // appended as a view, not consumed
  // Host order: the length of "text" comes first, least significant byte first.
  EXPECT_EQ(bytesOf(b.mBinary).substr(0, 8), std::string("\x04\0\0\0text", 8));

  std::string text = "x", empty = "x", withZeros;
  MemoryAtomList into;
  into.write(">");
  char got[3] = {};
  unsigned long n = 0;
  b >> text >> empty >> withZeros >> into >> std::pair<void*, unsigned>(got, 3) >> n;
  EXPECT_EQ(text, "text");
  EXPECT_EQ(empty, "");
  EXPECT_EQ(withZeros, zeros);
  EXPECT_EQ(bytesOf(into), ">list bytes");
  EXPECT_EQ(std::memcmp(got, raw, 3), 0);
  EXPECT_EQ(n, number);
  EXPECT_TRUE(b.mBinary.empty());
  EXPECT_TRUE(b.good());
}

TEST(SerialScatterGather, ShortInputLeavesTheDestinationAndTheBufferAndFails)
{
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"no length", std::string("\x05\0", 2)},
      {"length beyond the bytes", std::string("\x05\0\0\0abc", 7)},
      {"largest length", std::string("\xff\xff\xff\xff", 4) + "abc"},
  };
  for (const Case& c : cases) {
    SerialScatterGather b;
    b << std::pair<const void*, unsigned>(c.bytes.data(), static_cast<unsigned>(c.bytes.size()));
    norvale::testing::LogCapture log;
    std::string text = "unchanged";
    b >> text;
    EXPECT_EQ(text, "unchanged") << c.name;
    EXPECT_FALSE(b.good()) << c.name;
    EXPECT_EQ(bytesOf(b.mBinary), c.bytes) << c.name;
    MemoryAtomList list;
    list.write("kept");
    b >> list;
    EXPECT_EQ(bytesOf(list), "kept") << c.name;
    EXPECT_EQ(bytesOf(b.mBinary), c.bytes) << c.name;
    EXPECT_EQ(log.linesWith("serial buffer").size(), 2u) << c.name;
  }

  SerialScatterGather b;
  b << std::pair<const void*, unsigned>("1234567", 7);
  unsigned long n = 9;
  char block[8] = "-------";
  b >> n >> std::pair<void*, unsigned>(block, 8);
  EXPECT_EQ(n, 9u);
  EXPECT_STREQ(block, "-------");
  EXPECT_EQ(b.mBinary.size(), 7u);
  EXPECT_FALSE(b.good());
}

}  // namespace
