#include "presentation/JsonWriter.h"

#include "presentation/JsonReader.h"
#include "presentation/JsonValue.h"
#include "support/LogCapture.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>
#include <boost/json/value.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>
#include <random>
#include <string>
#include <vector>

namespace {

using sl::JsonValue;
using sl::JsonWriter;

std::string compact(const JsonValue& v) { return JsonWriter::write(v, JsonWriter::Style::Compact); }

JsonValue arrayOf(std::initializer_list<double> reals)
{
  JsonValue::Array a;
  for (double d : reals) a.emplace_back(d);
  return JsonValue(std::move(a));
}

TEST(JsonWriter, WritesRealsWithSixteenDigitsAndThePointAlwaysShown)
{
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.5, "0.5"},
      {3.0, "3.0"},
      {1.0e20, "1.0e+20"},
      {1.0 / 3.0, "0.3333333333333333"},
      {static_cast<double>(0.1f), "0.1000000014901161"},
      {-2.25, "-2.25"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0e-5, "1.0e-05"},
      {123456789012345678.0, "1.234567890123457e+17"},
      {1.5e300, "1.5e+300"},
      {100.0, "100.0"},
  };
  for (const Case& c : cases) {
    std::string text;
    JsonWriter::appendReal(text, c.value);
    EXPECT_EQ(text, c.text) << c.value;
  }
}

// A locale whose decimal point is a comma, as a German one has.
struct CommaPoint : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(JsonWriter, NumbersDoNotFollowTheLocale)
{
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
  JsonValue::Array a;
  a.emplace_back(0.5);
  a.emplace_back(static_cast<std::int64_t>(1234567));
  const std::string text = compact(JsonValue(std::move(a)));
  std::locale::global(previous);
  EXPECT_EQ(text, "[0.5,1234567]");
}

TEST(JsonWriter, NonFiniteRealsBecomeNullWithOneLogLinePerText)
{
  norvale::testing::LogCapture log;
  const double inf = std::numeric_limits<double>::infinity();
  const std::string text = compact(arrayOf({std::nan(""), inf, -inf, 1.0}));
  EXPECT_EQ(text, "[null,null,null,1.0]");
  EXPECT_EQ(log.linesWith("no JSON form").size(), 1u);
  EXPECT_NO_THROW(boost::json::parse(text));
}

TEST(JsonWriter, EscapesQuotesBackslashesAndEveryControlCharacter)
{
  struct Case {
    std::string value;
    const char* text;
  } cases[] = {
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f/", "\"\x7f/\""},
      {"gr\xc3\xbc\xc3\x9f \xe2\x82\xac", "\"gr\xc3\xbc\xc3\x9f \xe2\x82\xac\""},  // UTF-8 passes raw
      {"\xff\xfe", "\"\xff\xfe\""},                                               // and so do other bytes
  };
  for (const Case& c : cases) EXPECT_EQ(compact(JsonValue(c.value)), c.text);
}

TEST(JsonWriter, EveryTextFromValidUtf8ParsesStrictlyToTheSameValues)
{
  std::string allControls;
  for (int c = 0; c < 0x20; ++c) allControls.push_back(static_cast<char>(c));
  JsonValue::Array inner;
  inner.emplace_back(allControls + "\"\\/ \xc3\xa9");
  inner.emplace_back(std::numeric_limits<double>::quiet_NaN());
  inner.emplace_back(-std::numeric_limits<double>::infinity());
  inner.emplace_back(static_cast<std::int64_t>(-9223372036854775807 - 1));
  inner.emplace_back(static_cast<std::uint64_t>(18446744073709551615u));
  inner.emplace_back(true);
  inner.emplace_back();
  JsonValue::Object object;
  object.emplace_back("k\n", JsonValue(std::move(inner)));
  object.emplace_back("k\t", JsonValue(JsonValue::emptyArray()));
  JsonValue::Array root;
  root.emplace_back(std::move(object));
  root.emplace_back(JsonValue::emptyObject());
  const JsonValue tree(std::move(root));

  for (const JsonWriter::Style style : {JsonWriter::Style::Compact, JsonWriter::Style::Pretty}) {
    const std::string text = JsonWriter::write(tree, style);
    boost::json::value strict;
    ASSERT_NO_THROW(strict = boost::json::parse(text)) << text;
    const boost::json::array& values = strict.as_array()[0].as_object().at("k\n").as_array();
    EXPECT_EQ(values[0].as_string(), allControls + "\"\\/ \xc3\xa9");
    EXPECT_TRUE(values[1].is_null());
    EXPECT_TRUE(values[2].is_null());
    EXPECT_EQ(values[3].as_int64(), -9223372036854775807 - 1);
    EXPECT_EQ(values[4].as_uint64(), 18446744073709551615u);
  }
}

TEST(JsonWriter, PrettyTextKeepsArraysOfScalarsOnOneLine)
{
  JsonValue tree;
  ASSERT_TRUE(sl::JsonReader::parse(R"({"Msg":[5,"x"],"a":[[1,2]],"e":[],"o":{}})", tree));
  EXPECT_EQ(JsonWriter::write(tree, JsonWriter::Style::Pretty),
            "{\n"
            "    \"Msg\" : [ 5, \"x\" ],\n"
            "    \"a\" : [\n"
            "        [ 1, 2 ]\n"
            "    ],\n"
            "    \"e\" : [],\n"
            "    \"o\" : {}\n"
            "}");
}

// Boost.JSON's serializer escapes as this writer does (the short escapes,
// \u00xx for the other control characters, every other byte raw), so it
// is the reference: every byte value at the start, inside and at the end of
// a text, next to other escapes, in long runs, and random byte strings.
TEST(JsonWriter, EscapesEveryByteAsBoostJsonDoes)
{
  std::vector<std::string> texts = {"", std::string(1000, 'x'), std::string(70, '"'), "\\\\\"\n"};
  for (int c = 0; c < 256; ++c) {
    const std::string byte(1, static_cast<char>(c));
    texts.push_back(byte);
    texts.push_back("plain text " + byte + " more plain text");
    texts.push_back(byte + byte + "\t" + byte);
    texts.push_back(std::string(33, 'a') + byte);
    // On every lane of the blocks the scan takes at a time, with plain
    // bytes after it.
    for (std::size_t before : {1u, 7u, 15u, 16u, 17u, 30u, 31u, 47u})
      texts.push_back(std::string(before, 'a') + byte + std::string(20, 'b'));
  }
  // Long texts go in blocks: one escape at every place around the first
  // block ends, escapes at either end of a block, and sparse and dense
  // escapes over many blocks.
  for (const char byte : {'\n', '"', '\x01'}) {
    for (std::size_t at = 0; at < 200; ++at) {
      std::string text(200, 'a');
      text[at] = byte;
      texts.push_back(text);
    }
  }
  texts.push_back(std::string(64, 'a') + std::string(64, '\x1f') + "\\" + std::string(62, 'b') + "\t");
  // Short texts are checked a word at a time: every length up to a few
  // words, one byte at every place, the bytes next to those that take an
  // escape and the same with the top bit set, among plain bytes that lie
  // just above the controls, below or above the top bit.
  for (const char filler : {'a', ' ', '!', '\x80', '\xff'}) {
    for (const char byte : {'"', '\\', '\0', '\x1f', ' ', '!', '#', '[', ']', '\x7f', '\x9f', '\xa2', '\xdc'}) {
      for (std::size_t length = 1; length <= 40; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
          std::string text(length, filler);
          text[at] = byte;
          texts.push_back(text);
        }
      }
    }
  }
  std::mt19937 random(138);
  for (int i = 0; i < 100; ++i) {
    std::string text(random() % 2000, 'a');
    const unsigned every = 1 + random() % 40;
    for (std::size_t at = random() % every; at < text.size(); at += 1 + random() % every)
      text[at] = static_cast<char>(random() % 256);
    texts.push_back(text);
  }
  for (int i = 0; i < 300; ++i) {
    std::string text(random() % 80, '\0');
    for (char& c : text) c = static_cast<char>(random() % 256);
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    std::string out = "kept";
    JsonWriter::appendString(out, text);
    EXPECT_EQ(out, "kept" + boost::json::serialize(boost::json::string(text))) << text;
  }
}

// The pretty text made from a compact text is the one the tree of that text
// gives: brackets, commas and quotation marks inside strings are text.
TEST(JsonWriter, PrettyTextOfCompactArraysIsThatOfTheirTree)
{
  const std::string texts[] = {
      "[]",
      "[[]]",
      "[1]",
      "[[],[]]",
      "[[1,2],[],3]",
      "[[[[]]],1,[2,[3]],[[4]]]",
      R"(["[,]","a\"]",",",[" ] , [ "],"\\"])",
      R"([0.5,1.0e+20,-0.0,-7,true,false,null])",
      "[\"gr\xc3\xbc\xc3\x9f\",\"\\u0001\\n\",[\"\\\"\"]]",
      R"([[[3,4]],["k",7],[["k",[false]]],[[]]])",
  };
  for (const std::string& text : texts) {
    JsonValue tree;
    ASSERT_TRUE(sl::JsonReader::parse(text, tree)) << text;
    ASSERT_EQ(compact(tree), text) << "not in the compact form";
    EXPECT_EQ(JsonWriter::prettyOfArrays(text), JsonWriter::write(tree, JsonWriter::Style::Pretty)) << text;
  }
}

}  // namespace
