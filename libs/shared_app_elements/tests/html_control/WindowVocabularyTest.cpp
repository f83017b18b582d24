// The window vocabulary: names of the decoration bits and show states, both
// ways, with the first name of a shared value winning, and the type names.
#include "html_control/WindowVocabulary.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using namespace app_elements::window;

template <class E>
std::string printed(E value)
{
  std::ostringstream os;
  os << value;
  return os.str();
}

// The value read from `word`, or nothing when parsing failed (the value
// must then stay as it was).
template <class E>
bool parses(const std::string& word, E& value)
{
  std::istringstream is(word);
  is >> value;
  return !is.fail();
}

TEST(WindowVocabulary, ChromeNamesBothWays)
{
  const struct {
    CHROME value;
    const char* name;
  } rows[] = {
      {NONE, "NONE"},
      {MAXIMIZABLE, "MAXIMIZABLE"},
      {MINIMIZABLE, "MINIMIZABLE"},
      {RESIZABLE, "RESIZABLE"},
      {TOP_MOST, "TOP_MOST"},
      {PIXEL_TRANSPARENCY, "PIXEL_TRANSPARENCY"},
      {COLOR_KEYING, "COLOR_KEYING"},
      {WINDOW_TRANSPARENCY, "WINDOW_TRANSPARENCY"},
      {NO_SCROLL_BARS, "NO_SCROLL_BARS"},
      {CLOSABLE, "CLOSABLE"},
      {NOT_CLICKABLE, "NOT_CLICKABLE"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(printed(row.value), row.name);
    CHROME read = static_cast<CHROME>(12345);
    EXPECT_TRUE(parses(row.name, read)) << row.name;
    EXPECT_EQ(read, row.value) << row.name;
  }
  EXPECT_EQ(printed(static_cast<CHROME>(1024)), "unknown CHROME id (1024)");
  EXPECT_EQ(printed(static_cast<CHROME>(CLOSABLE | TOP_MOST)), "unknown CHROME id (264)");
}

TEST(WindowVocabulary, StateKeepsTheFirstNameOfASharedValue)
{
  const struct {
    STATE value;
    const char* name;
  } rows[] = {
      {IS_DEFAULT, "IS_DEFAULT"},   {IS_HIDDEN, "IS_HIDDEN"},     {IS_MINIMZED, "IS_MINIMZED"},
      {IS_MAXIMIZED, "IS_MAXIMIZED"}, {IS_NORMAL, "IS_NORMAL"},   {IS_CLOSED, "IS_CLOSED"},
      {IS_USER_DEFINED_MODE, "IS_USER_DEFINED_MODE"},             {PRESERVE, "PRESERVE"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(printed(row.value), row.name);
    STATE read = static_cast<STATE>(77);
    EXPECT_TRUE(parses(row.name, read)) << row.name;
    EXPECT_EQ(read, row.value) << row.name;
  }
  // The later names of shared values print as the first and do not parse.
  EXPECT_EQ(printed(SHOW_DEFAULT), "IS_DEFAULT");
  EXPECT_EQ(printed(SHOW_HIDDEN), "IS_HIDDEN");
  EXPECT_EQ(printed(SHOW_NORMAL), "IS_NORMAL");
  for (const char* later : {"SHOW_DEFAULT", "SHOW_MINIMZED", "SHOW_MAXIMIZED", "SHOW_NORMAL", "SHOW_HIDDEN",
                            "is_normal", "unknown"}) {
    STATE read = IS_CLOSED;
    EXPECT_FALSE(parses(later, read)) << later;
    EXPECT_EQ(read, IS_CLOSED) << later;
  }
  EXPECT_EQ(printed(static_cast<STATE>(3)), "unknown STATE id (3)");
}

TEST(WindowVocabulary, TypeNames)
{
  EXPECT_STREQ(TYPE::NORMAL, "NORMAL");
  EXPECT_STREQ(TYPE::UTILITY, "UTILITY");
  EXPECT_STREQ(TYPE::LIGHTWEIGHT, "LIGHTWEIGHT");
  EXPECT_STREQ(TYPE::CHILD, "CHILD");
}

}  // namespace
