#include "remote_control/KeyboardAction.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using service::remote_control::KeyboardAction;

TEST(KeyboardAction, TextForms)
{
  const struct {
    KeyboardAction action;
    const char* expected;
  } cases[] = {
      {KeyboardAction(), "released local, x11: cXK_VoidSymbol, unicode: 0xffff"},
      {KeyboardAction(0xFF0D, 0xE001, true, true), "pressed synthetic, x11: cXK_Return, unicode: 0xe001"},
      {KeyboardAction(0x1B1, 0x105, false, true), "released synthetic, x11: unknown X11 id (433), unicode: 0x105"},
      {KeyboardAction(0x61, 0, true, false), "pressed local, x11: cXK_a, unicode: 0x0"},
  };
  for (const auto& c : cases) {
    std::ostringstream os;
    os << c.action << ' ' << 255;
    EXPECT_EQ(os.str(), std::string(c.expected) + " 255");  // decimal again afterwards
  }
}

TEST(KeyboardAction, DefaultsAndFields)
{
  const KeyboardAction none;
  EXPECT_EQ(none.mX11, 0xFFFFFFu);
  EXPECT_EQ(none.mUnicode, 0xFFFFu);
  EXPECT_FALSE(none.mPressed);
  EXPECT_FALSE(none.mSynthetic);
  const KeyboardAction a(0x61, 0x61, true, false);
  EXPECT_EQ(a.mX11, 0x61u);
  EXPECT_EQ(a.mUnicode, 0x61u);
  EXPECT_TRUE(a.mPressed);
  EXPECT_FALSE(a.mSynthetic);
}

}  // namespace
