// The cursor over plain compact texts: what it takes it reads as the JSON
// reader does, whatever it refuses it leaves untouched, and every string the
// writer writes is taken.
#include "presentation/PlainJsonCursor.h"

#include "presentation/JsonReader.h"
#include "presentation/JsonValue.h"
#include "presentation/JsonWriter.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using sl::JsonValue;
using sl::PlainJsonCursor;

// The texts of the one shape below, read by the cursor: an array of strings
// and arrays of strings, one level deep. Nothing when a step refuses.
std::optional<std::vector<std::vector<std::string>>> readShape(const std::string& text)
{
  PlainJsonCursor cursor(text);
  std::vector<std::vector<std::string>> read;
  if (!cursor.openArray()) return std::nullopt;
  while (!cursor.atArrayEnd()) {
    std::string one;
    if (cursor.readString(one)) {
      read.push_back({one});
      continue;
    }
    if (!cursor.openArray()) return std::nullopt;
    std::vector<std::string> inner{"["};
    while (!cursor.atArrayEnd()) {
      if (!cursor.readString(one)) return std::nullopt;
      inner.push_back(one);
    }
    if (!cursor.closeArray()) return std::nullopt;
    read.push_back(inner);
  }
  if (!cursor.closeArray()) return std::nullopt;
  return read;
}

// The same shape from the reader's tree; nothing when the tree has another.
std::optional<std::vector<std::vector<std::string>>> treeShape(const std::string& text)
{
  JsonValue root;
  if (!sl::JsonReader::parse(text, root) || root.kind() != JsonValue::Kind::Array) return std::nullopt;
  std::vector<std::vector<std::string>> read;
  for (const JsonValue& element : root.asArray()) {
    if (element.kind() == JsonValue::Kind::String) {
      read.push_back({element.asString()});
      continue;
    }
    if (element.kind() != JsonValue::Kind::Array) return std::nullopt;
    std::vector<std::string> inner{"["};
    for (const JsonValue& s : element.asArray()) {
      if (s.kind() != JsonValue::Kind::String) return std::nullopt;
      inner.push_back(s.asString());
    }
    read.push_back(inner);
  }
  return read;
}

TEST(PlainJsonCursor, TakesTheShortEscapesAndTheLowUnicodeEscapesOnly)
{
  struct Case {
    const char* text;
    std::optional<std::string> read;
  } cases[] = {
      {R"(["plain"])", std::string("plain")},
      {R"([""])", std::string()},
      {R"(["a\"b\\c\/d"])", std::string("a\"b\\c/d")},
      {R"(["\b\f\n\r\t"])", std::string("\b\f\n\r\t")},
      {R"(["\u0000\u0041\u007f\u007F"])", std::string("\0A\x7f\x7f", 4)},
      {"[\"\xc3\xa4\xff\"]", std::string("\xc3\xa4\xff")},
      {R"(["x\u0080"])", std::nullopt},
      {R"(["x\u00e4"])", std::nullopt},
      {R"(["\ud83d\ude00"])", std::nullopt},
      {R"(["\x41"])", std::nullopt},
      {R"(["\u004"])", std::nullopt},
      {"[\"tab\there\"]", std::nullopt},
      {R"(["open)", std::nullopt},
      {R"(["ends in \)", std::nullopt},
  };
  for (const Case& c : cases) {
    PlainJsonCursor cursor(c.text);
    ASSERT_TRUE(cursor.openArray()) << c.text;
    std::string into = "kept";
    EXPECT_EQ(cursor.readString(into), c.read.has_value()) << c.text;
    EXPECT_EQ(into, c.read.value_or("kept")) << c.text;
  }
}

// Long strings go through the block search: a quote, a backslash or a low
// byte at every place of a block is found, and escapes close together are
// all decoded.
TEST(PlainJsonCursor, EscapesAtEveryPlaceOfALongStringAreDecoded)
{
  for (std::size_t at = 0; at < 40; ++at) {
    std::string value(40, 'x');
    std::string text = "[\"" + value + "\"]";
    text.replace(2 + at, 1, "\\n");
    value[at] = '\n';
    PlainJsonCursor cursor(text);
    std::string into;
    ASSERT_TRUE(cursor.openArray());
    ASSERT_TRUE(cursor.readString(into)) << at;
    EXPECT_EQ(into, value) << at;
    EXPECT_TRUE(cursor.closeArray());

    std::string bad = "[\"" + std::string(40, 'x') + "\"]";
    bad[2 + at] = '\x1f';
    PlainJsonCursor refusing(bad);
    ASSERT_TRUE(refusing.openArray());
    EXPECT_FALSE(refusing.readString(into)) << at;
  }
  const std::string dense = R"(["a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\nn\no\np\nq\n"])";
  PlainJsonCursor cursor(dense);
  std::string into;
  ASSERT_TRUE(cursor.openArray());
  ASSERT_TRUE(cursor.readString(into));
  EXPECT_EQ(into, "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\nn\no\np\nq\n");
}

TEST(PlainJsonCursor, ElementsFollowCommasAndARefusedStepTakesNothing)
{
  struct Case {
    const char* text;
    bool taken;
  } cases[] = {
      {R"(["a",["b","c"],[],"d"])", true},
      {R"([])", true},
      {R"(["a""b"])", false},
      {R"(["a",])", false},
      {R"([,"a"])", false},
      {R"(["a" ,"b"])", false},
      {R"([ "a"])", false},
      {R"(["a",1])", false},
      {R"(["a",null])", false},
      {R"(["a",{"b":1}])", false},
      {R"(["a")", false},
      {R"("a")", false},
      {R"([["a"])", false},
  };
  for (const Case& c : cases) EXPECT_EQ(readShape(c.text).has_value(), c.taken) << c.text;

  // A refused string leaves the cursor where it was: the array can still be
  // entered after a string is refused there.
  PlainJsonCursor cursor(R"(["a",["b"]])");
  std::string into;
  ASSERT_TRUE(cursor.openArray());
  ASSERT_TRUE(cursor.readString(into));
  EXPECT_FALSE(cursor.readString(into));
  EXPECT_EQ(into, "a");
  EXPECT_FALSE(cursor.closeArray());
  ASSERT_TRUE(cursor.openArray());
  ASSERT_TRUE(cursor.readString(into));
  EXPECT_EQ(into, "b");
  EXPECT_TRUE(cursor.closeArray());
  EXPECT_TRUE(cursor.closeArray());
}

TEST(PlainJsonCursor, WhatFollowsTheRootArrayIsNotLookedAt)
{
  const auto read = readShape(R"(["a"] {not json)");
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, (std::vector<std::vector<std::string>>{{"a"}}));
  EXPECT_EQ(treeShape(R"(["a"] {not json)"), read);
}

// Strings of every byte, as the writer writes them, read back unchanged.
TEST(PlainJsonCursor, EveryStringTheWriterWritesIsTakenAsWritten)
{
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::vector<std::string> values{all, std::string(), "~{TILDE}", std::string(100, '"'), std::string(33, '\\')};
  JsonValue::Array inner;
  for (const std::string& v : values) inner.emplace_back(v);
  JsonValue::Array outer;
  outer.emplace_back(all);
  outer.emplace_back(std::move(inner));
  const std::string text = sl::JsonWriter::write(JsonValue(std::move(outer)), sl::JsonWriter::Style::Compact);
  const auto read = readShape(text);
  ASSERT_TRUE(read) << text;
  std::vector<std::string> expectedInner{"["};
  expectedInner.insert(expectedInner.end(), values.begin(), values.end());
  EXPECT_EQ(*read, (std::vector<std::vector<std::string>>{{all}, expectedInner}));
}

// Random texts of that shape, with escapes, blanks and stray bytes: every
// one the cursor takes, the reader reads to the same strings; and every one
// without blanks, other escapes or stray bytes the cursor takes.
TEST(PlainJsonCursor, ReadsWhatTheReaderReadsFromTheSameText)
{
  std::mt19937 random(20140307);
  const std::vector<std::string> pieces{"a", "Z", "~", "\xc3\xa4", "\\n", "\\\"", "\\\\", "\\/", "\\t", "\\u0041",
                                        "\\u007e", "0123456789abcdef"};
  const std::vector<std::string> foreign{" ", "\\u00e4", "\\ud83d\\ude00", "\x01", "\\q", "1", "null", ",", "]"};
  int taken = 0;
  for (int round = 0; round < 2000; ++round) {
    const bool spoiled = round % 4 == 3;
    std::string text = "[";
    const int elements = static_cast<int>(random() % 5);
    for (int e = 0; e < elements; ++e) {
      if (e) text += ",";
      const bool array = random() % 3 == 0;
      const int strings = array ? static_cast<int>(random() % 4) : 1;
      if (array) text += "[";
      for (int s = 0; s < strings; ++s) {
        if (s) text += ",";
        text += "\"";
        for (int p = static_cast<int>(random() % 12); p > 0; --p) text += pieces[random() % pieces.size()];
        text += "\"";
      }
      if (array) text += "]";
    }
    text += "]";
    if (spoiled) text.insert(random() % text.size(), foreign[random() % foreign.size()]);
    const auto read = readShape(text);
    if (!spoiled) EXPECT_TRUE(read) << text;
    if (!read) continue;
    ++taken;
    EXPECT_EQ(treeShape(text), read) << text;
  }
  EXPECT_GT(taken, 1500);
}

}  // namespace

// Numbers and truth values as single elements: one the cursor takes is the
// reader's integer or bool of the same value; one it refuses (a form the
// reader may give another kind for, or no element at all) leaves the
// cursor where it was.
TEST(PlainJsonCursor, TakesTheIntegersAndTruthValuesTheReaderReadsAlike)
{
  struct Case {
    const char* element;
    bool integer;  // taken by readInteger
    bool truth;    // taken by readBool
  } cases[] = {
      {"0", true, false},
      {"7", true, false},
      {"-42", true, false},
      {"4242", true, false},
      {"999999999999999999", true, false},   // 18 digits
      {"-999999999999999999", true, false},
      {"1000000000000000000", false, false},  // 19 digits: the reader's own road
      {"18446744073709551615", false, false},
      {"-0", false, false},
      {"01", false, false},
      {"1.5", false, false},
      {"1e3", false, false},
      {"2E1", false, false},
      {"-", false, false},
      {"", false, false},
      {"\"1\"", false, false},
      {"true", false, true},
      {"false", false, true},
      {"null", false, false},
      {"tru", false, false},
      {"[1]", false, false},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("[\"a\",") + c.element + "]";
    JsonValue tree;
    const bool parsed = sl::JsonReader::parse(text, tree);
    {
      PlainJsonCursor cursor(text);
      std::string first;
      ASSERT_TRUE(cursor.openArray() && cursor.readString(first)) << text;
      std::int64_t number = 12345;
      EXPECT_EQ(cursor.readInteger(number), c.integer) << text;
      if (c.integer) {
        ASSERT_TRUE(parsed) << text;
        const JsonValue& element = tree.asArray().at(1);
        ASSERT_EQ(element.kind(), JsonValue::Kind::Int) << text;
        EXPECT_EQ(number, element.intValue()) << text;
        EXPECT_TRUE(cursor.closeArray()) << text;
      } else {
        EXPECT_EQ(number, 12345) << text;
        // Nothing taken: the string can still be read where it stands.
        std::string again;
        EXPECT_EQ(cursor.readString(again), c.element[0] == '"') << text;
      }
    }
    {
      PlainJsonCursor cursor(text);
      std::string first;
      ASSERT_TRUE(cursor.openArray() && cursor.readString(first)) << text;
      bool truth = c.element[0] != 't';  // the opposite of a true to be read
      const bool before = truth;
      EXPECT_EQ(cursor.readBool(truth), c.truth) << text;
      if (c.truth) {
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(truth, tree.asArray().at(1).asBool()) << text;
        EXPECT_TRUE(cursor.closeArray()) << text;
      } else {
        EXPECT_EQ(truth, before) << text;
        std::int64_t number = 0;
        EXPECT_EQ(cursor.readInteger(number), c.integer) << text;
      }
    }
  }
}

// Numbers and truth values follow the comma of an element before them and
// need one: "[1 2]" and "[true1]" give no second element.
TEST(PlainJsonCursor, NumbersAndTruthValuesFollowCommas)
{
  PlainJsonCursor cursor("[1,true,-3,false]");
  std::int64_t a = 0, c = 0;
  bool b = false, d = true;
  ASSERT_TRUE(cursor.openArray());
  EXPECT_TRUE(cursor.readInteger(a) && cursor.readBool(b) && cursor.readInteger(c) && cursor.readBool(d));
  EXPECT_EQ(a, 1);
  EXPECT_TRUE(b);
  EXPECT_EQ(c, -3);
  EXPECT_FALSE(d);
  EXPECT_TRUE(cursor.closeArray());

  for (const char* text : {"[1 2]", "[true1]", "[1,,2]"}) {
    PlainJsonCursor other(text);
    std::int64_t n = 0;
    bool t = false;
    ASSERT_TRUE(other.openArray()) << text;
    ASSERT_TRUE(other.readInteger(n) || other.readBool(t)) << text;
    EXPECT_FALSE(other.readInteger(n)) << text;
    EXPECT_FALSE(other.closeArray()) << text;
  }
}
