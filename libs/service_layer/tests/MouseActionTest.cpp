#include "remote_control/MouseAction.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

namespace {

using namespace service::remote_control;
using hx::Point;
using hx::time::DateTime;

std::string text(const MouseAction& action)
{
  std::ostringstream os;
  os << action;
  return os.str();
}

// The age that the text form reports, in ms.
long long printedAge(const std::string& printed)
{
  std::smatch m;
  if (!std::regex_search(printed, m, std::regex(" created before: (-?[0-9]+) ms$"))) return -999999;
  return std::stoll(m[1]);
}

TEST(MouseAction, DefaultTextForm)
{
  const MouseAction none;
  const std::string printed = text(none);
  EXPECT_EQ(printed.substr(0, printed.find(" created before: ")),
            "Pos:     x: 0, y: 0 Modifier: rfbNone Shape: NR_NONE Synthetic: 0 comment: ");
  const long long age = printedAge(printed);
  EXPECT_GE(age, 0);
  EXPECT_LT(age, 5000);
}

TEST(MouseAction, TextFormOfAFilledAction)
{
  MouseAction drag(rfbButton1MaskDown, Point(-3, 70), 120, NR_HAND, true);
  drag.setComment("17");
  const std::string printed = text(drag);
  EXPECT_EQ(printed.substr(0, printed.find(" created before: ")),
            "Pos:     x: -3, y: 70 Modifier: rfbButton1MaskDown Shape: NR_HAND Synthetic: 1 comment: 17");
  drag.update(MODIFIERS(0x50));
  EXPECT_NE(text(drag).find(" Modifier: unknown MODIFIERS id (80) "), std::string::npos);
}

TEST(MouseAction, ConstructorsAndUpdates)
{
  const MouseAction moved(rfbButton3MaskUp, Point(4, 5), -240);
  EXPECT_EQ(moved.mModifiers, rfbButton3MaskUp);
  EXPECT_EQ(moved.mPos, Point(4, 5));
  EXPECT_EQ(moved.mWheel, -240);
  EXPECT_EQ(moved.mShape, NR_NONE);
  EXPECT_FALSE(moved.mSynthetic);
  EXPECT_EQ(moved.getComment(), "");

  MouseAction a(rfbNone, Point(1, 2), 0, NR_ARROW, false);
  a.setComment("kept");
  const DateTime made(1000, 250);
  a.setCreation(made);
  a.update(Point(9, 8));
  EXPECT_EQ(a.mPos, Point(9, 8));
  a.update(rfbMouseDownFlags);
  EXPECT_EQ(a.mModifiers, rfbMouseDownFlags);
  a.update(NR_IBEAM);
  EXPECT_EQ(a.mShape, NR_IBEAM);
  a.update(rfbButton2MaskDown, Point(-1, -2), 7, NR_WAIT, true);
  EXPECT_EQ(a.mModifiers, rfbButton2MaskDown);
  EXPECT_EQ(a.mPos, Point(-1, -2));
  EXPECT_EQ(a.mWheel, 7);
  EXPECT_EQ(a.mShape, NR_WAIT);
  EXPECT_TRUE(a.mSynthetic);
  EXPECT_EQ(a.getComment(), "kept");
  EXPECT_EQ(a.getCreationTime(), made);
}

TEST(MouseAction, UpdateKeepsTheCreationTime)
{
  MouseAction old;
  const DateTime now = DateTime::Current();
  old.setCreation(DateTime(now.seconds() - 3600, now.milliseconds()));
  old.update(rfbButton1MaskDown, Point(10, 10), 0, NR_ARROW, true);
  const long long age = printedAge(text(old));
  EXPECT_GE(age, 3600000);
  EXPECT_LT(age, 3605000);
  // Milliseconds of the creation above those of now count down.
  MouseAction recent;
  recent.setCreation(DateTime(now.seconds() - 1, 999));
  const long long shortAge = printedAge(text(recent));
  EXPECT_GE(shortAge, 1);
  EXPECT_LT(shortAge, 6000);
}

TEST(MouseAction, EqualsComparesButtonsWheelAndPosition)
{
  const MouseAction base(rfbButton1MaskDown, Point(5, 6), 0, NR_ARROW, false);
  MouseAction other(rfbButton1MaskDown, Point(5, 6), 0, NR_HAND, true);
  other.setComment("different");
  other.setCreation(DateTime(1, 2));
  EXPECT_TRUE(base.equals(other));
  const MouseAction differences[] = {
      MouseAction(rfbButton1MaskDown, Point(5, 6), 120, NR_ARROW, false),
      MouseAction(rfbButton1MaskUp, Point(5, 6), 0, NR_ARROW, false),
      MouseAction(rfbButton1MaskDown, Point(4, 6), 0, NR_ARROW, false),
      MouseAction(rfbButton1MaskDown, Point(5, 7), 0, NR_ARROW, false),
  };
  for (const MouseAction& d : differences) EXPECT_FALSE(base.equals(d)) << text(d);
}

}  // namespace
