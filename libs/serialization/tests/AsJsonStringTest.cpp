#include "presentation/AsJsonString.h"

#include "mem/MemoryAtomList.h"
#include "presentation/JsonMessage.h"
#include "presentation/SerialScatterGather.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

TEST(AsJsonString, SingleValuesBecomeOneElementArrays)
{
  EXPECT_EQ(sl::asJsonString(true), "[true]");
  EXPECT_EQ(sl::asJsonString(std::string("a\"b")), R"(["a\"b"])");
  EXPECT_EQ(sl::asJsonString(7u), "[7]");
  EXPECT_EQ(sl::asJsonString(0.5), "[0.5]");
  EXPECT_EQ(sl::asJsonString(std::vector<int>{1, 2}), "[[1,2]]");
}

TEST(AsJsonString, TextReadsBackThroughTheSameCodec)
{
  const std::map<std::string, int> value{{"a", 1}, {"b", -2}};
  sl::JsonMessage reader;
  reader.reset(sl::asJsonString(value));
  std::map<std::string, int> back;
  sl::detail::readWith(sl::RpcProperty<std::map<std::string, int>>::getStaticTypeInfo(), &back, reader);
  EXPECT_EQ(back, value);
  EXPECT_FALSE(reader.HasUnparsedElements());
}

TEST(JsonMessagePackage, HoldsTheCompactTextWithoutTerminatorAndNoBinary)
{
  sl::JsonMessage message;
  message.WriteString("x");
  message.WriteSignedInt(5);
  const auto package = message.GetBinaryPackage();
  ASSERT_TRUE(package);
  std::string text;
  package->mXml.peek(text);
  EXPECT_EQ(text, R"(["x",5])");
  EXPECT_EQ(package->mXml.size(), text.size());
  EXPECT_EQ(package->mBinary.size(), 0u);

  // Each call makes a new buffer of the text at that moment.
  message.WriteBool(false);
  const auto second = message.GetBinaryPackage();
  EXPECT_NE(second.get(), package.get());
  std::string again;
  second->mXml.peek(again);
  EXPECT_EQ(again, R"(["x",5,false])");
}

}  // namespace
