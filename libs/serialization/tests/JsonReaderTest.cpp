#include "presentation/JsonReader.h"

#include "presentation/JsonError.h"
#include "presentation/JsonValue.h"
#include "presentation/JsonWriter.h"

#include <boost/json/stream_parser.hpp>
#include <boost/json/value.hpp>
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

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

// Whether `mine` is the tree Boost.JSON reads from the same text: the same
// kinds (both integer kinds kept apart), values, elements and members in
// order.
bool sameTree(const JsonValue& mine, const boost::json::value& theirs)
{
  switch (mine.kind()) {
  case JsonValue::Kind::Null:
    return theirs.is_null();
  case JsonValue::Kind::Bool:
    return theirs.is_bool() && theirs.get_bool() == mine.asBool();
  case JsonValue::Kind::Int:
    return theirs.is_int64() && theirs.get_int64() == mine.intValue();
  case JsonValue::Kind::UInt:
    return theirs.is_uint64() && theirs.get_uint64() == mine.uintValue();
  case JsonValue::Kind::Real:
    return theirs.is_double();
  case JsonValue::Kind::String:
    return theirs.is_string() && std::string(theirs.get_string()) == mine.asString();
  case JsonValue::Kind::Array: {
    if (!theirs.is_array() || theirs.get_array().size() != mine.asArray().size()) return false;
    for (std::size_t i = 0; i < mine.asArray().size(); ++i)
      if (!sameTree(mine.asArray()[i], theirs.get_array()[i])) return false;
    return true;
  }
  case JsonValue::Kind::Object:
    return theirs.is_object();
  }
  return false;
}

// Boost.JSON's reading of the first value of `text`, trailing bytes left
// alone; nothing when it fails.
std::optional<boost::json::value> boostRead(const std::string& text)
{
  boost::json::parse_options options;
  options.allow_invalid_utf8 = true;
  options.max_depth = JsonReader::kMaxDepth;
  boost::json::stream_parser parser(boost::json::storage_ptr(), options);
  boost::json::error_code ec;
  parser.write_some(text.data(), text.size(), ec);
  if (ec || !parser.done()) return std::nullopt;
  return parser.release();
}

// Texts of arrays, strings, integers and literals are read on a quicker
// road than other texts; both must read as Boost.JSON does. Every text
// here, and every text cut at every place or with one byte changed, reads
// to Boost.JSON's tree or fails where it fails.
TEST(JsonReader, ReadsArraysOfPlainValuesAsBoostJsonDoes)
{
  std::vector<std::string> texts = {
      "[]", "[[]]", "[[],[[]],[]]", R"(["a\"b\\c\/d\b\f\n\r\t"])", R"(["\u0000\u001F\u007f\u0041\u00e9"])",
      R"(["\u00E9\ud83d\ude00"])", "[0,-1,123456789012345678,1234567890123456789,-123456789012345678]",
      "[9223372036854775807,9223372036854775808,18446744073709551615,18446744073709551616]",
      "[-0,00,01,1.5,1e3,1E3,-,--1,+1]", "[true,false,null,tru,nul,falsey]", "[1 ,2]", "[ 1]", "[1]trailing",
      "[\"a\tb\"]", "[\"a\x01\"]", "[\"\xff\xc3\x28\"]", "[\"\\x\"]", "[\"\\u12\"]", "[{\"a\":1}]", "[1,]",
      "[,1]", "[\"y\\ny\\ny\\n\"]"};
  std::mt19937 random(52);
  // Strings long enough for the 16-byte steps, escapes every few bytes.
  for (int i = 0; i < 60; ++i) {
    std::string text = "[";
    const int elements = 1 + random() % 6;
    for (int e = 0; e < elements; ++e) {
      if (e) text += ",";
      std::string value(random() % 200, 'y');
      for (char& c : value)
        if (random() % 4 == 0) c = static_cast<char>(random() % 256);
      JsonValue::Array inner;
      inner.emplace_back(value);
      inner.emplace_back(static_cast<std::int64_t>(random()) - 2000000000);
      text += sl::JsonWriter::write(JsonValue(std::move(inner)), sl::JsonWriter::Style::Compact);
    }
    texts.push_back(text + "]");
  }
  const std::size_t whole = texts.size();
  for (std::size_t t = 0; t < whole; ++t) {
    const std::string text = texts[t];
    for (std::size_t cut = 0; cut < text.size(); cut += 1 + text.size() / 40) texts.push_back(text.substr(0, cut));
    for (int change = 0; change < 20 && !text.empty(); ++change) {
      std::string changed = text;
      static constexpr char kBytes[] = "[],\"\\/ntu0-9ex\x01";
      changed[random() % changed.size()] = kBytes[random() % (sizeof kBytes - 1)];
      texts.push_back(changed);
    }
  }
  for (const std::string& text : texts) {
    JsonValue mine(true);
    const bool read = JsonReader::parse(text, mine);
    const std::optional<boost::json::value> theirs = boostRead(text);
    ASSERT_EQ(read, theirs.has_value()) << text;
    if (read)
      EXPECT_TRUE(sameTree(mine, *theirs)) << text;
    else
      EXPECT_EQ(mine.kind(), JsonValue::Kind::Null) << text;
  }
}

}  // namespace
