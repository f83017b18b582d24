#include "remote_control/RemoteControlEnums.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <atomic>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace service::remote_control;

template <typename E>
std::string printed(E value)
{
  std::ostringstream os;
  os << value;
  return os.str();
}

TEST(RemoteControlEnums, TablesHoldTheFirstNameOfEachValue)
{
  EXPECT_EQ(X11ToString.size(), 329u);
  EXPECT_EQ(MODIFIERS2String.size(), 32u);
  EXPECT_EQ(MOUSE_SHAPE_NAME2String.size(), 16u);
  // Spot checks against the X11 headers' values.
  EXPECT_EQ(unsigned(cXK_Henka), unsigned(XK_Henkan));
  EXPECT_EQ(unsigned(cXK_Codeinput), unsigned(XK_Codeinput));
  EXPECT_EQ(unsigned(cXK_Kana_Shift), unsigned(XK_Kana_Shift));
  EXPECT_EQ(unsigned(cXK_KP_Divide), unsigned(XK_KP_Divide));
  EXPECT_EQ(unsigned(cXK_Hyper_R), unsigned(XK_Hyper_R));
  EXPECT_EQ(unsigned(cXK_Ooblique), unsigned(XK_Ooblique));
  EXPECT_EQ(unsigned(cXK_ydiaeresis), unsigned(XK_ydiaeresis));
  EXPECT_EQ(unsigned(cXK_VoidSymbol), unsigned(XK_VoidSymbol));
}

TEST(RemoteControlEnums, PrintsNamesOrTheUnknownForm)
{
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {printed(X11(0xFF55)), "cXK_Prior"},
      {printed(X11(0xFFC9)), "cXK_F12"},
      {printed(X11(0xFF23)), "cXK_Henkan_Mode"},
      {printed(X11(0xFF37)), "cXK_Codeinput"},
      {printed(X11(0x27)), "cXK_apostrophe"},
      {printed(X11(0xDE)), "cXK_THORN"},
      {printed(X11(0xFFFFFF)), "cXK_VoidSymbol"},
      {printed(X11(0x1B1)), "unknown X11 id (433)"},
      {printed(X11(0xFFFFFFFFu)), "unknown X11 id (-1)"},
      {printed(MODIFIERS(0x10)), "rfbButton1MaskDown"},
      {printed(MODIFIERS(0x50)), "unknown MODIFIERS id (80)"},
      {printed(MODIFIERS(0x1FEFF00)), "rfbKeyFlags"},
      {printed(MODIFIERS(0x1FFFF00)), "unknown MODIFIERS id (33554176)"},
      {printed(MODIFIERS(0xFFFFFFFFu)), "unknown MODIFIERS id (-1)"},
      {printed(MODIFIERS(0)), "rfbNone"},
      {printed(MOUSE_SHAPE_NAME(15)), "NR_NONE"},
      {printed(MOUSE_SHAPE_NAME(0)), "NR_ARROW"},
      {printed(MOUSE_SHAPE_NAME(16)), "unknown MOUSE_SHAPE_NAME id (16)"},
      {printed(MOUSE_SHAPE_NAME(-1)), "unknown MOUSE_SHAPE_NAME id (-1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

// Parses `text` into a target that starts as `start`; returns the target
// and whether the stream failed.
template <typename E>
std::pair<E, bool> parsed(const std::string& text, E start)
{
  std::istringstream is(text);
  E value = start;
  is >> value;
  return {value, is.fail()};
}

struct ParseCase {
  std::string text;
  unsigned expected;
  bool fails;
};

template <typename E>
void expectParses(const std::vector<ParseCase>& cases, E start)
{
  for (const ParseCase& c : cases) {
    const auto [value, failed] = parsed(c.text, start);
    EXPECT_EQ(unsigned(value), c.expected) << c.text;
    EXPECT_EQ(failed, c.fails) << c.text;
  }
}

TEST(RemoteControlEnums, ParsesExactlyTheFirstNames)
{
  expectParses<X11>({{"cXK_F12", 0xFFC9, false},
                     {"  cXK_Prior", 0xFF55, false},
                     {"cXK_L2", 0x1234, true},
                     {"cXK_Page_Up", 0x1234, true},
                     {"cXK_Henka", 0x1234, true},
                     {"cxk_f12", 0x1234, true},
                     {"", 0x1234, true},
                     {"cXK_a cXK_b", 0x61, false}},
                    X11(0x1234));
  expectParses<MODIFIERS>({{"   rfbLShift", 0x100, false},
                           {"\t\nrfbKeyFlags", 0x1FEFF00, false},
                           {"rfblshift", 0x40, true},
                           {"RFBLSHIFT", 0x40, true}},
                          MODIFIERS(0x40));
  expectParses<MOUSE_SHAPE_NAME>({{"NR_HAND", 13, false}, {"NR_hand", 2, true}}, NR_WAIT);
}

// Every printed name parses back to its value, in all three tables.
TEST(RemoteControlEnums, EveryNamePrintsAndParsesBack)
{
  for (const auto& [value, name] : X11ToString) {
    EXPECT_EQ(printed(X11(value)), name);
    EXPECT_EQ(parsed(name, X11(0)), std::make_pair(X11(value), false)) << name;
  }
  for (const auto& [value, name] : MODIFIERS2String)
    EXPECT_EQ(parsed(name, MODIFIERS(0x40)), std::make_pair(MODIFIERS(value), false)) << name;
  for (const auto& [value, name] : MOUSE_SHAPE_NAME2String)
    EXPECT_EQ(parsed(name, MOUSE_SHAPE_NAME(-1)), std::make_pair(MOUSE_SHAPE_NAME(value), false)) << name;
}

// The lookups are made on the first parse, so this runs in a process of its
// own, where nothing has parsed yet.
TEST(RemoteControlEnumsDeathTest, ConcurrentFirstParsesMakeOneLookup)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto run = [] {
    constexpr int cThreads = 8;
    std::atomic<int> ready{0};
    std::vector<const hx::String2EnumMap*> seen(cThreads);
    std::vector<int> ok(cThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < cThreads; ++i)
      threads.emplace_back([&, i] {
        ++ready;
        while (ready.load() < cThreads) std::this_thread::yield();
        X11 key = cXK_VoidSymbol;
        MODIFIERS bits = rfbNone;
        MOUSE_SHAPE_NAME shape = NR_NONE;
        std::istringstream is("cXK_Return rfbLAlt NR_IBEAM");
        is >> key >> bits >> shape;
        ok[i] = !is.fail() && key == cXK_Return && bits == rfbLAlt && shape == NR_IBEAM;
        seen[i] = &X11FromString.get(X11ToString);
      });
    for (auto& t : threads) t.join();
    for (int i = 0; i < cThreads; ++i)
      if (!ok[i] || seen[i] != seen[0]) std::exit(1);
    std::exit(seen[0]->size() == 329 ? 0 : 2);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
