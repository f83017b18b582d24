// Style-sheet edits and the loaders, on the test resources under
// ":/Stysheet-Files/" (a scroll-bar sheet and a check-box sheet with a zero
// byte inside; the other three files are missing).
#include "UiTools/StyleSheets.h"

#include "WidgetTesting.h"

#include <QCheckBox>
#include <QColor>
#include <QMenu>
#include <QRadioButton>
#include <QScrollBar>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using norvale::testing::inApplication;
using norvale::testing::TestApplication;

TEST(StyleSheets, ReplacingAValueTakesTheFirstMatch)
{
  inApplication([](TestApplication&) {
    const struct {
      void (*replace)(QWidget*, const QString&);
      const char* sheet;
      const char* result;
    } cases[] = {
        // "color:" first matches the end of "background-color:".
        {tools::replaceColorInStyleSheet, "background-color: red; color: blue;", "background-color:#393a42; color: blue;"},
        {tools::replaceColorInStyleSheet, "color: blue; border: 0;", "color:#393a42; border: 0;"},
        {tools::replaceBGColorInStyleSheet, "color: blue; background-color: red; background-color: x;",
         "color: blue; background-color:#393a42; background-color: x;"},
        {tools::replaceBGColorInStyleSheet, "border: 0", "border: 0"},
        // Without a ";" the value runs to the end of the sheet.
        {tools::replaceBGColorInStyleSheet, "QLabel { background-color: red }", "QLabel { background-color:#393a42"},
        {tools::replaceColorInStyleSheet, "", ""},
    };
    for (const auto& c : cases) {
      QWidget widget;
      widget.setStyleSheet(QString::fromUtf8(c.sheet));
      c.replace(&widget, QStringLiteral("#393a42"));
      EXPECT_EQ(widget.styleSheet(), QString::fromUtf8(c.result)) << c.sheet;
    }
  });
}

TEST(StyleSheets, SettingADeclarationFromAColour)
{
  inApplication([](TestApplication&) {
    const struct {
      void (*set)(QWidget*, const QColor&);
      const char* sheet;
      const char* result;
    } cases[] = {
        {tools::setBorderColorByPalette, "", "border-color:rgb(201,47,6);;"},
        {tools::setBorderColorByPalette, "border: 1px solid; border-color: #c7c7c4; padding: 5px",
         "border: 1px solid; border-color:rgb(201,47,6); padding: 5px"},
        {tools::setTextColorByPalette, "background-color: white; color: black;",
         "background-color: white; color:rgb(201,47,6);"},
        {tools::setBackgroundColorByPalette, "color: black",
         "background-color:rgb(201,47,6);;color: black"},
    };
    for (const auto& c : cases) {
      QWidget widget;
      widget.setStyleSheet(QString::fromUtf8(c.sheet));
      c.set(&widget, QColor(201, 47, 6));
      EXPECT_EQ(widget.styleSheet(), QString::fromUtf8(c.result)) << c.sheet;
    }
  });
}

TEST(StyleSheets, ReadingTheBackgroundColour)
{
  inApplication([](TestApplication&) {
    const struct {
      const char* sheet;
      QColor colour;
    } cases[] = {
        {"color: rgb(1,2,3); background-color: rgb(57, 58,66);", QColor(57, 58, 66, 255)},
        {"background-color: #393a42;", QColor()},
        {"background-color: rgb(1,2);", QColor()},
        {"color: rgb(1,2,3);", QColor()},
        {"", QColor()},
    };
    for (const auto& c : cases) {
      QWidget widget;
      widget.setStyleSheet(QString::fromUtf8(c.sheet));
      const QColor read = tools::getBackgroundColorFromStyleSheet(&widget);
      EXPECT_EQ(read.isValid(), c.colour.isValid()) << c.sheet;
      if (c.colour.isValid()) {
        EXPECT_EQ(read.rgba(), c.colour.rgba()) << c.sheet;
      }
    }
  });
}

TEST(StyleSheets, ScrollBarSheetsAddressTheNamedBar)
{
  inApplication([](TestApplication&) {
    QScrollBar bar;
    tools::setStylesheetForScrollbar(&bar, QStringLiteral("historyBar"));
    EXPECT_EQ(bar.objectName(), QStringLiteral("historyBar"));
    EXPECT_EQ(bar.styleSheet(), QStringLiteral("#historyBar { width: 10px; }\n#historyBar::handle { min-height: 15px; }\n"));

    // A missing file: the bar keeps its new name and its sheet.
    QScrollBar input;
    input.setStyleSheet(QStringLiteral("QScrollBar { width: 3px; }"));
    tools::setStylesheetForScrollbarInTextInput(&input, QStringLiteral("inputBar"));
    EXPECT_EQ(input.objectName(), QStringLiteral("inputBar"));
    EXPECT_EQ(input.styleSheet(), QStringLiteral("QScrollBar { width: 3px; }"));
  });
}

TEST(StyleSheets, LoadersStopAtAZeroByteAndSkipMissingFiles)
{
  inApplication([](TestApplication&) {
    QCheckBox box;
    tools::setStylesheetForCheckBox(&box);
    EXPECT_EQ(box.styleSheet(), QStringLiteral("QCheckBox { spacing: 5px; }"));

    QRadioButton radio;
    radio.setStyleSheet(QStringLiteral("QRadioButton { spacing: 1px; }"));
    tools::setStylesheetForRadioButton(&radio);
    EXPECT_EQ(radio.styleSheet(), QStringLiteral("QRadioButton { spacing: 1px; }"));

    QMenu menu;
    tools::setStylesheetForMenu(&menu);
    EXPECT_TRUE(menu.styleSheet().isEmpty());
    EXPECT_EQ(menu.font().pixelSize(), 14);
  });
}

TEST(StyleSheets, PixelSizeAndContextMenuStyle)
{
  inApplication([](TestApplication&) {
    QWidget widget;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    widget.setFont(font);
    tools::setPixelSizeTo(&widget, 16);
    EXPECT_EQ(widget.font().pixelSize(), 16);
    EXPECT_TRUE(widget.font().bold());

    // The menu style is a sheet Qt accepts for a menu.
    QMenu menu;
    menu.setStyleSheet(QString::fromStdString(tools::getContextMenuStyle()));
    menu.addAction(QStringLiteral("Kopieren"));
    menu.ensurePolished();
    EXPECT_EQ(menu.palette().color(QPalette::Window), QColor(57, 58, 66));
  });
}

}  // namespace
