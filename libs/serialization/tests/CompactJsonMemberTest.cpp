#include "presentation/CompactJsonMember.h"
#include "presentation/JsonMessage.h"
#include "presentation/JsonValue.h"
#include "presentation/JsonWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>

namespace {

// The member as the message writes it anew from its parsed tree; nothing
// where the message refuses it.
std::optional<std::string> rewritten(const std::string& text, const char* name)
{
  sl::JsonMessage message;
  message.reset(text);
  try {
    return message.rdValueAsCompactString(name);
  } catch (...) {
    return std::nullopt;
  }
}

TEST(CompactJsonMember, TakesTheReceivedBytesOnlyWhereTheWriterGivesTheSame)
{
  const struct {
    const char* name;
    std::string text;
    bool taken;
  } cases[] = {
      {"an output reply", R"({"result":["1.0",[[0,["1.0",0,"StdOut","y\ny\n"]]]],"id":["s",3]})", true},
      {"every escape the writer makes, raw bytes from 0x7f",
       "{\"result\":[\"\\\"\\\\\\b\\t\\n\\f\\r\\u0001\\u001f\\u0000\x7f\xC3\xA4\xFF\xFE\"]}", true},
      {"the member not first", R"({"id":["s",1],"a":{"result":[9]},"b":"\"result\":[8]","result":[]})", true},
      {"blanks outside the member", " {\n \"result\" :\t[1,-2,true,false,null,[[]]] , \"id\":[] } ", true},
      {"integers of 18 digits", R"({"result":[123456789012345678,-123456789012345678,0]})", true},
      {"the first of two members", R"({"result":[1],"result":[2]})", true},
      {"nested as deep as it may be", "{\"result\":" + std::string(998, '[') + std::string(998, ']') + "}", true},
      {"nested deeper", "{\"result\":" + std::string(999, '[') + std::string(999, ']') + "}", false},
      {"a raw control byte after a long run", "{\"result\":[\"" + std::string(37, 'a') + "\x01\"]}", false},
      {"long runs between escapes", "{\"result\":[\"" + std::string(37, 'a') + "\\n" + std::string(16, '\xF0') + "\\u001e\"]}", true},
      {"a blank inside", R"({"result":[1, 2]})", false},
      {"a real", R"({"result":[0.5]})", false},
      {"an exponent", R"({"result":[1e3]})", false},
      {"minus zero", R"({"result":[-0]})", false},
      {"19 digits", R"({"result":[1234567890123456789]})", false},
      {"an escaped slash", R"({"result":["\/"]})", false},
      {"a letter as an escape", R"({"result":["\u0041"]})", false},
      {"a line feed as a numbered escape", R"({"result":["\u000a"]})", false},
      {"large hex digits", R"({"result":["\u001F"]})", false},
      {"an object inside", R"({"result":[{"a":1}]})", false},
      {"the key written with an escape", R"({"resul\u0074":[1]})", false},
      {"not an array", R"({"result":"x"})", false},
      {"no such member", R"({"id":[1]})", false},
      {"not an object", R"([{"result":[1]}])", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string_view> found = sl::CompactJsonMember::find(c.text, "result");
    EXPECT_EQ(found.has_value(), c.taken);
    if (found) EXPECT_EQ(std::optional<std::string>(std::string(*found)), rewritten(c.text, "result"));
  }
}

// Escapes the writer makes and spellings it does not, at every place of the
// check's 64-byte steps: taken exactly when the writer gives the same.
TEST(CompactJsonMember, EscapesAtEveryPlaceOfTheStepsAreJudgedAlike)
{
  const struct {
    const char* token;
    bool taken;
  } tokens[] = {{"\\\"", true},  {"\\\\", true},  {"\\\\\\\"", true}, {"\\u001e", true},
                {"\\n\\u0000", true}, {"\\/", false}, {"\\u0041", false}, {"\x01", false},
                {"\\\\\\/", false}};
  for (const auto& t : tokens)
    for (std::size_t before = 0; before <= 140; ++before) {
      const std::string text = "{\"result\":[\"" + std::string(before, 'a') + t.token + std::string(140 - before, 'b') +
                               "\",\"" + std::string(before, 'c') + "\"]}";
      SCOPED_TRACE(text);
      const std::optional<std::string_view> found = sl::CompactJsonMember::find(text, "result");
      ASSERT_EQ(found.has_value(), t.taken);
      if (found) EXPECT_EQ(std::optional<std::string>(std::string(*found)), rewritten(text, "result"));
    }
}

// A tree of the kinds the slice takes, with strings of any bytes.
sl::JsonValue randomArray(std::mt19937& random, int depth)
{
  sl::JsonValue array = sl::JsonValue::emptyArray();
  const int elements = static_cast<int>(random() % 5);
  for (int i = 0; i < elements; ++i) {
    switch (random() % (depth < 4 ? 4 : 3)) {
    case 0: {
      std::string text(random() % 150, '\0');
      for (char& c : text) c = static_cast<char>(random());
      array.asArray().push_back(sl::JsonValue(std::move(text)));
      break;
    }
    case 1:
      array.asArray().push_back(sl::JsonValue(static_cast<std::int64_t>(random()) - (std::int64_t(1) << 31)));
      break;
    case 2:
      array.asArray().push_back(random() % 2 ? sl::JsonValue(true) : sl::JsonValue());
      break;
    default:
      array.asArray().push_back(randomArray(random, depth + 1));
    }
  }
  return array;
}

TEST(CompactJsonMember, EveryArrayTheWriterWritesIsTakenAsItIs)
{
  std::mt19937 random(135);
  for (int round = 0; round < 2000; ++round) {
    const std::string member = sl::JsonWriter::write(randomArray(random, 0), sl::JsonWriter::Style::Compact);
    SCOPED_TRACE(member);
    const std::string text = "{\"result\":" + member + ",\"id\":[\"s\",1]}";
    const std::optional<std::string_view> found = sl::CompactJsonMember::find(text, "result");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, member);
    EXPECT_EQ(rewritten(text, "result"), member);
  }
}

}  // namespace
