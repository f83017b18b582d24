// The names of the application events: printing, parsing and which values
// have no name.
#include "presentation/applet/AppEventName.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

namespace {

using application::AppEventName;

std::string print(int value)
{
  std::ostringstream os;
  os << static_cast<AppEventName>(value);
  return os.str();
}

struct NamedEvent {
  int value;
  const char* name;
};

// Values from both ends and the middle of the table, and the misspelled one.
const NamedEvent kNamed[] = {
    {1001, "CLOSE_VIEW_EVENT"},      {1007, "LOST_RIGHT_TO_LIFE"},         {1009, "DECISION_NO"},
    {1010, "DECISION_YES"},          {1018, "UI_RESTORE"},                 {1027, "CHAT_GLOBAL_AMOUT_CHANGE"},
    {1028, "CONNECTION_ERROR"},      {1029, "CONNECTION_SUCCESS"},         {1045, "ENTER_SHOW_INQUIRY_COUNTDOWN_VIEW"},
    {1051, "CREATE_NEW_PRESENTATION"}, {1054, "APP_STARTS_TO_SHUT_DOWN"},
};

TEST(AppEventName, NamedValuesPrintAndParseBothWays)
{
  for (const NamedEvent& entry : kNamed) {
    EXPECT_EQ(print(entry.value), entry.name);
    std::istringstream is(entry.name);
    AppEventName parsed = application::NO_APP_EVENT;
    is >> parsed;
    EXPECT_FALSE(is.fail()) << entry.name;
    EXPECT_EQ(static_cast<int>(parsed), entry.value) << entry.name;
  }
}

TEST(AppEventName, ValuesWithoutNamePrintTheirNumber)
{
  for (int value : {1000, 1052, 1053, 1055})
    EXPECT_EQ(print(value), "unknown AppEventName id (" + std::to_string(value) + ")");
}

TEST(AppEventName, ExactlyTheFiftyTwoNamesOfTheRangeParse)
{
  std::set<std::string> names;
  for (int value = 1000; value <= 1055; ++value) {
    const std::string text = print(value);
    if (text.rfind("unknown", 0) == 0) continue;
    names.insert(text);
    std::istringstream is(text);
    AppEventName parsed = application::NO_APP_EVENT;
    ASSERT_TRUE(is >> parsed) << text;
    EXPECT_EQ(static_cast<int>(parsed), value);
  }
  EXPECT_EQ(names.size(), 52u);
  EXPECT_EQ(application::AppEventName2String.size(), 52u);
}

TEST(AppEventName, WordsThatAreNoNameFailAndLeaveTheTargetAlone)
{
  for (const char* word : {"ui_restore", "UI_Restore", "CHAT_GLOBAL_AMOUNT_CHANGE", "1018", "NO_APP_EVENT", ""}) {
    std::istringstream is(word);
    AppEventName target = application::DONE_EVENT;
    is >> target;
    EXPECT_TRUE(is.fail()) << "'" << word << "'";
    EXPECT_EQ(target, application::DONE_EVENT) << "'" << word << "'";
  }
}

TEST(AppEventName, ParsingReadsOneBlankDelimitedWord)
{
  std::istringstream is("  UI_MINIMIZE DONE_EVENT");
  AppEventName first = application::NO_APP_EVENT;
  AppEventName second = application::NO_APP_EVENT;
  is >> first >> second;
  EXPECT_EQ(first, application::UI_MINIMIZE);
  EXPECT_EQ(second, application::DONE_EVENT);
}

}  // namespace
