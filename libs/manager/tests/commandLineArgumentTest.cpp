#include "command_line/cLArgEnum.h"
#include "command_line/cLArgFile.h"
#include "command_line/cLArgFloat.h"
#include "command_line/cLArgInteger.h"
#include "command_line/cLArgPath.h"
#include "command_line/cLArgString.h"
#include "command_line/clPtr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <locale>
#include <memory>

namespace {

TEST(commandLineArgument, IntegerWords)
{
  const struct {
    const char* word;
    bool accepted;
    std::int64_t value;
  } cases[] = {
      {"0x1F", true, 31}, {"0XfF", true, 255}, {"$ff", true, 255}, {"o17", true, 15}, {"O17", true, 15},
      {"b'101", true, 5}, {"B'11", true, 3},   {"0", true, 0},      {"000", true, 0},  {"0x", true, 0},
      {"", true, 0},      {"12abc", true, 12}, {"-1", true, -1},    {"42", true, 42},  {"abc", false, 0},
      {"b101", false, 0}, {"-0", false, 0},    {"0x0g", false, 0},  {"99999999999999999999", false, 0},
  };
  for (const auto& c : cases) {
    hx::cLArgInteger value;
    EXPECT_EQ(value.parseArgument(c.word, 7), c.accepted) << c.word;
    EXPECT_EQ(value.getPosition(), 7);
    if (c.accepted) {
      EXPECT_EQ(value.intValue, c.value) << c.word;
    } else {
      EXPECT_EQ(value.getErrorText(),
                std::string("can't understand the argument \"") + c.word + "\", it should be an 32 bit integer");
    }
  }
  hx::cLArgInteger minusOne;
  ASSERT_TRUE(minusOne.parseArgument("-1", 0));
  EXPECT_EQ(minusOne.toStr(), "-1");
}

TEST(commandLineArgument, IntegerRange)
{
  hx::cLArgInteger ranged(5, 10, 1);
  EXPECT_TRUE(ranged.hasValue);
  EXPECT_TRUE(ranged.hasRange);
  EXPECT_EQ(ranged.intValue, 5);
  for (const char* word : {"0", "11"}) {
    EXPECT_FALSE(ranged.parseArgument(word, 0)) << word;
    EXPECT_EQ(ranged.getErrorText(), std::string("the argument \"") + word + "\" is out of range");
  }
  EXPECT_TRUE(ranged.parseArgument("10", 0));
  EXPECT_TRUE(ranged.parseArgument("1", 0));

  hx::cLArgInteger equalBounds(5, 3, 3);
  EXPECT_FALSE(equalBounds.hasRange);
  EXPECT_TRUE(equalBounds.parseArgument("100", 0));

  EXPECT_FALSE(hx::cLArgInteger().hasValue);
  EXPECT_EQ(hx::cLArgInteger().getHelpText(), "int");
  EXPECT_EQ(hx::cLArgInteger().getType(), 1);
}

TEST(commandLineArgument, FloatWords)
{
  const struct {
    const char* word;
    bool accepted;
    float value;
  } cases[] = {
      {"0.0", true, 0.0f}, {"-0", true, 0.0f},     {"+.0", true, 0.0f}, {"1e3", true, 1000.0f},
      {"0.5", true, 0.5f}, {" -2.25", true, -2.25f}, {"0x1p4", true, 16.0f}, {"0e5", false, 0.0f},
      {"x", false, 0.0f},  {"0,5", false, 0.0f},
  };
  for (const auto& c : cases) {
    hx::cLArgFloat value(1e6f, -1e6f);
    EXPECT_EQ(value.parseArgument(c.word, 0), c.accepted) << c.word;
    if (c.accepted) {
      EXPECT_EQ(value.floatValue, c.value) << c.word;
    } else {
      EXPECT_EQ(value.getErrorText(), std::string("can't understand the argument \"") + c.word +
                                          "\", it should be an floating point value");
    }
  }
  hx::cLArgFloat ranged(1.0f, 0.0f);
  EXPECT_FALSE(ranged.parseArgument("1.5", 0));
  EXPECT_EQ(ranged.getErrorText(), "the argument \"1.5\" is out of range");
  EXPECT_TRUE(ranged.parseArgument("nan", 0));  // not-a-number passes the range
  EXPECT_TRUE(std::isnan(ranged.floatValue));

  EXPECT_FALSE(hx::cLArgFloat(-1.0f, 2.0f, 1.0f).hasValue);
  hx::cLArgFloat withDefault(0.5f, 1.0f, 1.0f);
  EXPECT_TRUE(withDefault.hasValue);
  EXPECT_FALSE(withDefault.hasRange);
  EXPECT_EQ(withDefault.toStr(), "0.500000");
}

// A decimal comma as a German locale has it.
struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

class GlobalLocale {
public:
  GlobalLocale() : previous_(std::locale())
  {
    try {
      std::locale::global(std::locale("de_DE.UTF-8"));
    } catch (const std::runtime_error&) {
      std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    }
  }
  ~GlobalLocale() { std::locale::global(previous_); }

private:
  std::locale previous_;
};

TEST(commandLineArgument, FloatsReadAndPrintTheSameUnderAnyLocale)
{
  GlobalLocale german;
  hx::cLArgFloat value(10.0f, 0.0f);
  ASSERT_TRUE(value.parseArgument("2.5", 0));
  EXPECT_EQ(value.floatValue, 2.5f);
  EXPECT_EQ(value.toStr(), "2.500000");
  EXPECT_FALSE(value.parseArgument("2,5x", 0) && value.floatValue == 2.5f);
}

TEST(commandLineArgument, Enumeration)
{
  hx::cLArgEnum usage("STANDARD", 0, "USB", 1);
  EXPECT_FALSE(usage.hasValue);
  EXPECT_EQ(usage.getHelpText(), "enum");
  ASSERT_EQ(usage.enums.size(), 2u);

  const struct {
    const char* word;
    bool accepted;
    std::int64_t value;
  } cases[] = {{"USB", true, 1}, {"STANDARD", true, 0}, {"1", true, 1}, {"7", true, 7}, {"usb", false, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(usage.parseArgument(c.word, 0), c.accepted) << c.word;
    if (c.accepted) {
      EXPECT_EQ(usage.intValue, c.value) << c.word;
    }
  }
  EXPECT_EQ(usage.getErrorText(), "can't understand the argument \"usb\", it should be an integer or enum");

  ASSERT_TRUE(usage.parseArgument("7", 0));
  EXPECT_EQ(usage.toStr(), "7");
  ASSERT_TRUE(usage.parseArgument("USB", 0));
  EXPECT_EQ(usage.toStr(), "USB");

  // A name that reads as a number is that number.
  hx::cLArgEnum numeric(3, "o17", 99);
  EXPECT_TRUE(numeric.hasValue);
  EXPECT_EQ(numeric.intValue, 3);
  ASSERT_TRUE(numeric.parseArgument("o17", 0));
  EXPECT_EQ(numeric.intValue, 15);

  // Pairs stop at the first null name; addEnum appends.
  hx::cLArgEnum cut("A", 1, nullptr, -1, "B", 2);
  EXPECT_EQ(cut.enums.size(), 1u);
  cut.addEnum("C", 3);
  ASSERT_TRUE(cut.parseArgument("C", 0));
  EXPECT_EQ(cut.intValue, 3);
}

TEST(commandLineArgument, Texts)
{
  const struct {
    const char* word;
    const char* text;
    const char* path;
  } cases[] = {
      {"\"a b\"", "a b", "a b/"}, {"\"", "", ""},      {"abc", "abc", "abc/"},
      {"/tmp", "/tmp", "/tmp/"},  {"C:\\x\\", "C:\\x\\", "C:\\x\\"}, {"", "", ""},
      {"dir/", "dir/", "dir/"},
  };
  for (const auto& c : cases) {
    hx::cLArgString text;
    EXPECT_TRUE(text.parseArgument(c.word, 0));
    EXPECT_EQ(text.text, c.text) << c.word;
    hx::cLArgPath path;
    EXPECT_TRUE(path.parseArgument(c.word, 0));
    EXPECT_EQ(path.text, c.path) << c.word;
    hx::cLArgFile file(2);
    EXPECT_TRUE(file.parseArgument(c.word, 0));
    EXPECT_EQ(file.text, c.text) << c.word;
  }
  hx::cLArgString withDefault("x");
  EXPECT_TRUE(withDefault.hasValue);
  EXPECT_EQ(withDefault.toStr(), "\"x\"");
  EXPECT_EQ(hx::cLArgPath().getHelpText(), "path");
  EXPECT_EQ(hx::cLArgFile(0).getHelpText(), "file");
  EXPECT_EQ(hx::cLArgFile(0).getType(), 3);
}

TEST(commandLineArgument, CopiesCarryEveryField)
{
  hx::cLArgEnum original(4, "A", 1, "B", 2);
  original.hasRange = true;
  original.minValue = -3;
  original.maxValue = 9;
  original.position = 12;
  std::unique_ptr<hx::commandLineArgument> copy(original.getCopy(nullptr));
  auto* asEnum = dynamic_cast<hx::cLArgEnum*>(copy.get());
  ASSERT_NE(asEnum, nullptr);
  EXPECT_EQ(asEnum->enums.size(), 2u);
  EXPECT_EQ(asEnum->enums[1].name, "B");
  EXPECT_TRUE(asEnum->hasRange);
  EXPECT_EQ(asEnum->minValue, -3);
  EXPECT_EQ(asEnum->maxValue, 9);
  EXPECT_EQ(asEnum->intValue, 4);
  EXPECT_EQ(asEnum->getPosition(), 12);

  hx::cLArgFile file(5);
  hx::clPtr held(file.getCopy(nullptr));
  hx::clPtr deep(held);
  ASSERT_NE(deep.get(), held.get());
  EXPECT_EQ(dynamic_cast<hx::cLArgFile&>(*deep).access, 5);

  hx::clPtr empty;
  hx::clPtr emptyCopy(empty);
  EXPECT_FALSE(emptyCopy);
  deep = empty;
  EXPECT_FALSE(deep);
  deep = held;
  deep = deep;
  EXPECT_TRUE(deep);
}

}  // namespace
