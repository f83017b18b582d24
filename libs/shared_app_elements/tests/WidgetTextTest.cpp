// Widget texts as UTF-8 byte strings.
#include "UiTools/WidgetText.h"

#include "WidgetTesting.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

using norvale::testing::inApplication;
using norvale::testing::TestApplication;

template <class Widget>
void carriesTextUnchanged()
{
  const std::string text = "Grüße €";
  Widget widget;
  tools::setText(&widget, text);
  EXPECT_EQ(widget.text(), QString::fromUtf8("Grüße €"));
  EXPECT_EQ(tools::getText(&widget), text);
  tools::clearText(&widget);
  EXPECT_TRUE(widget.text().isEmpty());
  tools::setText(&widget, "ä\xE2\x82\xAC");  // the const char* form
  EXPECT_EQ(tools::getText(&widget), "ä€");
  tools::setText(&widget, static_cast<const char*>(nullptr));
  EXPECT_EQ(tools::getText(&widget), "");
}

TEST(WidgetText, LabelsAndLineEditsCarryUtf8Unchanged)
{
  inApplication([](TestApplication&) {
    carriesTextUnchanged<QLabel>();
    carriesTextUnchanged<QLineEdit>();
    EXPECT_EQ(tools::getText(static_cast<QLabel*>(nullptr)), "");
  });
}

}  // namespace
