#include "presentation/JsonReader.h"

#include "presentation/JsonError.h"
#include "presentation/JsonValue.h"
#include "presentation/JsonWriter.h"

#include <gtest/gtest.h>

namespace {

using sl::JsonReader;
using sl::JsonValue;

std::string nested(std::size_t depth)
{
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JsonReader, ReadsTheFirstCompleteValueAndIgnoresWhatFollows)
{
  struct Case {
    const char* text;
    const char* read;  // as written back, or null for a failure
  } cases[] = {
      {"[1,\"a\"]", "[1,\"a\"]"},
      {"  [1] trailing {", "[1]"},
      {"{\"a\":1}{\"b\":2}", "{\"a\":1}"},
      {"[1]\n[2]", "[1]"},
      {"\"x\"", "\"x\""},
      {"[1,", nullptr},
      {"", nullptr},
      {"[1,]", nullptr},
      {"{'a':1}", nullptr},
      {"[01]", nullptr},
      {"// c\n[1]", nullptr},
      {"[\"\\ud800\"]", nullptr},
  };
  for (const Case& c : cases) {
    JsonValue v(true);
    const bool ok = JsonReader::parse(c.text, v);
    EXPECT_EQ(ok, c.read != nullptr) << c.text;
    if (c.read)
      EXPECT_EQ(sl::JsonWriter::write(v, sl::JsonWriter::Style::Compact), c.read) << c.text;
    else
      EXPECT_EQ(v.kind(), JsonValue::Kind::Null) << c.text;
  }
}

// Values of every kind inside arrays and objects at several depths, empty
// ones beside full ones: each container keeps its own elements and members,
// in order, with their names.
TEST(JsonReader, NestedContainersKeepTheirElementsAndMembersInOrder)
{
  std::string longArray = "[";
  for (int i = 0; i < 300; ++i) longArray += (i ? "," : "") + std::to_string(i - 150);
  longArray += "]";
  const std::string texts[] = {
      "[[],{},[[]],[{}],{\"e\":[]}]",
      R"({"a":[1,{"b":[2,3],"c":{}}],"d":"x","a":null})",
      R"([1,[2,[3,[4,"five"]],6],7])",
      R"([{"k":1,"k":2},[{"x":[true,false]}],{"":""}])",
      R"({"outer":{"middle":{"inner":[[1.5],[-2,{"z":"\"]"}]]}},"after":0})",
      R"([[1,2],[3],[],[[4,5],[6]],8])",
      longArray,
      "[" + longArray + "," + longArray + "]",
  };
  for (const std::string& text : texts) {
    JsonValue v;
    // A text cut short before it leaves nothing behind for the next.
    EXPECT_FALSE(JsonReader::parse(text.substr(0, text.size() - 1), v)) << text;
    ASSERT_TRUE(JsonReader::parse(text, v)) << text;
    EXPECT_EQ(sl::JsonWriter::write(v, sl::JsonWriter::Style::Compact), text);
  }
}

TEST(JsonReader, KeepsIntegerKinds)
{
  JsonValue v;
  ASSERT_TRUE(JsonReader::parse("[-1,9223372036854775807,9223372036854775808,18446744073709551615,1.5,1e2]", v));
  const JsonValue::Array& a = v.asArray();
  EXPECT_EQ(a[0].kind(), JsonValue::Kind::Int);
  EXPECT_EQ(a[0].intValue(), -1);
  EXPECT_EQ(a[1].kind(), JsonValue::Kind::Int);
  EXPECT_EQ(a[2].kind(), JsonValue::Kind::UInt);
  EXPECT_EQ(a[2].uintValue(), 9223372036854775808u);
  EXPECT_EQ(a[3].uintValue(), 18446744073709551615u);
  EXPECT_EQ(a[4].kind(), JsonValue::Kind::Real);
  EXPECT_EQ(a[5].kind(), JsonValue::Kind::Real);
  EXPECT_THROW(a[4].integerBits(), sl::JsonTypeError);
}

TEST(JsonReader, KeepsRepeatedNamesInOrderAndFindsTheFirst)
{
  JsonValue v;
  ASSERT_TRUE(JsonReader::parse(R"({"a":"first","b":0,"a":"second"})", v));
  ASSERT_EQ(v.asObject().size(), 3u);
  EXPECT_EQ(v.find("a")->asString(), "first");
  EXPECT_EQ(v.asObject()[2].value->asString(), "second");
  EXPECT_EQ(v.find("A"), nullptr);
}

TEST(JsonReader, TakesBytesThatAreNoUtf8AndDecodesEscapes)
{
  JsonValue v;
  ASSERT_TRUE(JsonReader::parse("[\"\xff\xc3\x28\",\"\\u0001\\u00e9\\ud83d\\ude00\\n\"]", v));
  EXPECT_EQ(v.asArray()[0].asString(), "\xff\xc3\x28");
  EXPECT_EQ(v.asArray()[1].asString(), "\x01\xc3\xa9\xf0\x9f\x98\x80\n");
}

TEST(JsonReader, RefusesNestingPastTheBoundWithoutCrashing)
{
  JsonValue v;
  EXPECT_TRUE(JsonReader::parse(nested(JsonReader::kMaxDepth), v));
  EXPECT_FALSE(JsonReader::parse(nested(JsonReader::kMaxDepth + 1), v));
  EXPECT_EQ(v.kind(), JsonValue::Kind::Null);
  EXPECT_FALSE(JsonReader::parse(std::string(200000, '['), v));
  EXPECT_FALSE(JsonReader::parse(std::string(100000, '{') , v));
}

}  // namespace
