// The resource set "application": every picture the windows name, in every
// state of its family, at its size; the window icon's eleven images; the
// style sheets as the toolbox loads them, and what they make a check box,
// a radio button and a scroll bar look like on screen.
#include "UiTools/StyleSheets.h"

#include "ResourceTesting.h"
#include "WidgetTesting.h"

#include <QCheckBox>
#include <QFile>
#include <QImageReader>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

int qInitResources_application();
int qCleanupResources_application();

namespace {

using norvale::testing::ExpectedPicture;
using norvale::testing::inApplication;
using norvale::testing::resolves;
using norvale::testing::runInChild;
using norvale::testing::shownPicture;
using norvale::testing::TestApplication;

struct Family {
  const char* stem;
  int width;
  int height;
  std::vector<const char*> states;
};

// The button families of ":/shared/" and their states.
const Family kFamilies[] = {
    {"Settings", 32, 32, {"_normal", "_hover", "_normal_notification", "_hover_notification"}},
    {"cancel_support_request", 20, 20, {"_normal", "_down"}},
    {"circle", 18, 18, {"_up", "_down", "_disabled"}},
    {"circle_outline", 18, 18, {"_down", "_disabled"}},
    {"close_small", 12, 12, {"_up", "_down"}},
    {"copy", 17, 19, {"_normal", "_hover", "_disabled"}},
    {"file_transfer", 22, 22, {"_normal", "_hover", "_disabled"}},
    {"folder_border", 24, 24, {"_up", "_down", "_disabled"}},
    {"from_fullscreen", 24, 24, {"_up", "_down", "_up_light"}},
    {"haken", 18, 18, {"_up", "_down", "_disabled"}},
    {"info", 26, 26, {"_up", "_down", "_down_flipped", "_disabled"}},
    {"info_exclamation", 26, 26, {"_down"}},
    {"record", 22, 22, {"_normal", "_hover", "_active", "_disabled"}},
    {"remoteshortcuts", 24, 24, {"_up", "_down", "_disabled"}},
    {"to_fullscreen", 24, 24, {"_up", "_down", "_disabled", "_up_light"}},
};

const ExpectedPicture kSingles[] = {
    {":/shared/status_online.png", 16, 16, true},
    {":/shared/status_busy.png", 16, 16, true},
    {":/shared/status_offline.png", 16, 16, true},
    {":/shared/chat_notify_orange.png", 20, 20, true},
    {":/shared/chat_notify_dark.png", 20, 20, true},
    {":/shared/tray_icon_standard.png", 16, 16},
    {":/shared/tray_icon_grau.png", 16, 16},
    {":/shared/tray_icon_show.png", 16, 16},
    {":/shared/tray_icon_recording.png", 16, 16},
    {":/shared/tray_icon_show_recording.png", 16, 16},
    {":/shared/tray_icon_controling_recording.png", 16, 16},
    {":/shared/trayicon_16x16_achtung.png", 16, 16},
    {":/shared/trayicon_16x16_haken.png", 16, 16},
    {":/shared/trayicon_16x16_hand.png", 16, 16},
    {":/shared/UpArrow.png", 16, 16},
    {":/shared/triangle_up_grey.png", 10, 6},
    {":/shared/triangle_down_grey.png", 10, 6},
    {":/shared/triangle_down_grey_w_left_gap.png", 15, 6},
    {":/shared/triangle_down_grey_w_left_gap_and_line.png", 15, 16},
    {":/shared/triangle_right_grey.png", 6, 10},
    {":/shared/triangle_right_white.png", 6, 10},
    {":/shared/lock_up.png", 16, 16},
    {":/shared/tabs_32x32.png", 32, 32},
    {":/shared/tools_32x32.png", 32, 32},
    {":/shared/Invisible_25x25.png", 25, 25},
    {":/shared/Upload.png", 24, 24},
    {":/shared/norvaleSupportLine.png", 160, 24},
    {":/shared/2013_norvale_logo.png", 140, 40},
};

// The emoticons' file names, in the order of the emoticon table.
const char* const kEmoticons[] = {"joy", "need_help", "grin", "yes", "coffee", "clap", "no", "break",
                                  "presentation", "support", "phone", "clock", "sad", "surpise", "unsure"};

TEST(ApplicationResources, TheSetIsRegisteredWhenTheProgramIsLoaded)
{
  EXPECT_TRUE(resolves(":/shared/faces.ico"));
  EXPECT_TRUE(resolves(":/emoticon/emoticon_grin.png"));
  EXPECT_TRUE(resolves(":/Stysheet-Files/QCheckBox.qss"));
}

TEST(ApplicationResources, OneCleanupUndoesAnyNumberOfRegistrations)
{
  const auto outcome = runInChild([] {
    int rc = 0;
    if (qInitResources_application() != 1) rc |= 1;
    if (qInitResources_application() != 1) rc |= 2;
    if (qCleanupResources_application() != 1) rc |= 4;
    if (resolves(":/shared/faces.ico") || resolves(":/Stysheet-Files/QCheckBox.qss")) rc |= 8;
    ::_exit(rc);
  });
  ASSERT_TRUE(WIFEXITED(outcome.status)) << outcome.errors;
  EXPECT_EQ(WEXITSTATUS(outcome.status), 0);
}

TEST(ApplicationResources, EveryPictureInEveryStateAtItsSize)
{
  inApplication([](TestApplication&) {
    for (const Family& family : kFamilies)
      for (const char* state : family.states) {
        const std::string path = std::string(":/shared/") + family.stem + state + ".png";
        norvale::testing::expectPicture({path.c_str(), family.width, family.height});
      }
    for (const ExpectedPicture& picture : kSingles) norvale::testing::expectPicture(picture);
    for (const char* word : kEmoticons) {
      const std::string path = std::string(":/emoticon/emoticon_") + word + ".png";
      norvale::testing::expectPicture({path.c_str(), 14, 14, true});
    }
  });
}

TEST(ApplicationResources, StatesOfAFamilyAndTheStatusColoursDiffer)
{
  inApplication([](TestApplication&) {
    for (const Family& family : kFamilies) {
      QList<QImage> seen;
      for (const char* state : family.states) {
        const QImage image(QStringLiteral(":/shared/%1%2.png").arg(QLatin1String(family.stem), QLatin1String(state)));
        EXPECT_FALSE(seen.contains(image)) << family.stem << state;
        seen << image;
      }
    }
    // Online, busy and offline are told apart by their hue at the centre.
    QList<int> hues;
    for (const char* name : {"online", "busy", "offline"}) {
      const QImage image(QStringLiteral(":/shared/status_%1.png").arg(QLatin1String(name)));
      hues << QColor(image.pixel(8, 8)).hsvHue();
    }
    for (int i = 0; i < 3; ++i)
      for (int j = i + 1; j < 3; ++j) {
        const int apart = std::abs(hues[i] - hues[j]);
        EXPECT_GE(std::min(apart, 360 - apart), 30) << i << " " << j;
      }
  });
}

TEST(ApplicationResources, TheWindowIconHoldsElevenSizes)
{
  inApplication([](TestApplication&) {
    QImageReader reader(QStringLiteral(":/shared/faces.ico"));
    ASSERT_EQ(reader.imageCount(), 11);
    int smallest = 1 << 20, largest = 0;
    for (int i = 0; i < reader.imageCount(); ++i) {
      ASSERT_TRUE(reader.jumpToImage(i));
      const QImage image = reader.read();
      ASSERT_FALSE(image.isNull()) << i;
      EXPECT_EQ(image.width(), image.height());
      EXPECT_TRUE(norvale::testing::cornersClear(image)) << image.width();
      smallest = std::min(smallest, image.width());
      largest = std::max(largest, image.width());
    }
    EXPECT_EQ(smallest, 16);
    EXPECT_EQ(largest, 256);
  });
}

TEST(ApplicationResources, OnlyTheLoadedStyleSheetsAreThere)
{
  for (const char* sheet : {"QCheckBox", "QRadioButton", "chatRecordVerticalScrollBar", "inputBoxVerticalScrollBar"})
    EXPECT_TRUE(resolves((std::string(":/Stysheet-Files/") + sheet + ".qss").c_str())) << sheet;
  // The menus keep their own look: the loader finds no sheet for them.
  EXPECT_FALSE(resolves(":/Stysheet-Files/context_menu.qss"));
}

TEST(ApplicationResources, EveryPictureOfTheIndicatorSheetsResolves)
{
  inApplication([](TestApplication&) {
    for (const char* sheet : {":/Stysheet-Files/QCheckBox.qss", ":/Stysheet-Files/QRadioButton.qss"}) {
      QFile file(QString::fromUtf8(sheet));
      ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << sheet;
      const QString text = QString::fromUtf8(file.readAll());
      int urls = 0;
      auto it = QRegularExpression(QStringLiteral("url\\(([^)]*)\\)")).globalMatch(text);
      while (it.hasNext()) {
        const std::string path = it.next().captured(1).trimmed().toStdString();
        norvale::testing::expectPicture({path.c_str(), 18, 18});
        ++urls;
      }
      EXPECT_GE(urls, 3) << sheet;
    }
  });
}

// Pixels of the picture inside `area` within `tolerance` of `colour`.
int pixelsNear(const QImage& picture, const QRect& area, const QColor& colour, int tolerance = 12)
{
  const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = argb.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
          std::abs(c.blue() - colour.blue()) <= tolerance)
        ++n;
    }
  return n;
}

const QColor kDark(57, 58, 66);
const QColor kOrange(240, 170, 0);

// The indicator's rectangle as the style lays it out.
template <class Button>
QRect indicatorOf(Button& button, QStyle::SubElement element)
{
  QStyleOptionButton option;
  option.initFrom(&button);
  return button.style()->subElementRect(element, &option, &button);
}

TEST(ApplicationResources, StyledIndicatorsShowTheirPicturesWhenChecked)
{
  inApplication([](TestApplication&) {
    QWidget window;
    window.resize(300, 120);
    QCheckBox box(QStringLiteral("Einstellungspasswort aktivieren"), &window);
    box.move(10, 10);
    tools::setStylesheetForCheckBox(&box);
    QRadioButton radio(QStringLiteral("Größe"), &window);
    radio.move(10, 60);
    tools::setStylesheetForRadioButton(&radio);
    ASSERT_FALSE(box.styleSheet().isEmpty());
    ASSERT_FALSE(radio.styleSheet().isEmpty());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    box.adjustSize();
    radio.adjustSize();

    const QRect boxIndicator = indicatorOf(box, QStyle::SE_CheckBoxIndicator);
    const QRect radioIndicator = indicatorOf(radio, QStyle::SE_RadioButtonIndicator);
    EXPECT_EQ(boxIndicator.size(), QSize(20, 20));  // 18 and the border
    EXPECT_EQ(radioIndicator.size(), QSize(18, 18));

    // Unchecked: neither the mark nor the dot.
    EXPECT_EQ(pixelsNear(shownPicture(box), boxIndicator, kDark), 0);
    EXPECT_EQ(pixelsNear(shownPicture(radio), radioIndicator, kDark), 0);
    EXPECT_GT(pixelsNear(shownPicture(box), boxIndicator, QColor(199, 196, 196)), 40);  // the border

    QTest::mouseClick(&box, Qt::LeftButton, {}, boxIndicator.center());
    QTest::mouseClick(&radio, Qt::LeftButton, {}, radioIndicator.center());
    EXPECT_TRUE(box.isChecked());
    EXPECT_TRUE(radio.isChecked());
    // Away from the mouse: the normal pictures in the dark colour.
    QTest::mouseMove(&window, QPoint(290, 110));
    QApplication::processEvents();
    EXPECT_GT(pixelsNear(shownPicture(box), boxIndicator, kDark), 10);
    EXPECT_EQ(pixelsNear(shownPicture(box), boxIndicator, kOrange), 0);
    EXPECT_GT(pixelsNear(shownPicture(radio), radioIndicator, kDark), 10);
    // Under the mouse: the pressed pictures in orange.
    QTest::mouseMove(&box, boxIndicator.center());
    QApplication::processEvents();
    EXPECT_GT(pixelsNear(shownPicture(box), boxIndicator, kOrange), 10);
    QTest::mouseMove(&radio, radioIndicator.center());
    QApplication::processEvents();
    EXPECT_GT(pixelsNear(shownPicture(radio), radioIndicator, kOrange), 10);
  });
}

TEST(ApplicationResources, ScrollBarSheetsUnderTheLoadersName)
{
  inApplication([](TestApplication&) {
    const struct {
      void (*load)(QScrollBar*, QString);
      bool rightBorder;
    } cases[] = {{tools::setStylesheetForScrollbar, true}, {tools::setStylesheetForScrollbarInTextInput, false}};
    int left = 200;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.rightBorder ? "chat record" : "text input");
      QScrollBar bar(Qt::Vertical);
      bar.setRange(0, 1000);
      bar.setPageStep(100);
      c.load(&bar, QStringLiteral("historyBar"));
      EXPECT_EQ(bar.objectName(), QStringLiteral("historyBar"));
      EXPECT_TRUE(bar.styleSheet().contains(QStringLiteral("#historyBar")));
      EXPECT_FALSE(bar.styleSheet().contains(QStringLiteral("chatRecordVerticalScrollBar")));
      bar.resize(bar.sizeHint().width(), 200);
      EXPECT_EQ(bar.width(), 10);
      // Each bar away from where the mouse was left.
      bar.move(left += 100, 200);
      bar.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
      ASSERT_FALSE(bar.underMouse());
      const QImage picture = shownPicture(bar);
      const QColor line(199, 196, 196);
      EXPECT_GE(pixelsNear(picture, QRect(0, 0, 1, 200), line, 2), 190);  // left border
      EXPECT_EQ(pixelsNear(picture, QRect(9, 0, 1, 200), line, 2) >= 190, c.rightBorder);
      // The handle in its colour, from the top: there are no arrow buttons.
      EXPECT_EQ(pixelsNear(picture, QRect(1, 1, 8, 10), QColor(200, 200, 200), 2), 80);
      QTest::mouseMove(&bar, QPoint(5, 5));
      EXPECT_EQ(pixelsNear(shownPicture(bar), QRect(1, 1, 8, 10), QColor(220, 220, 220), 2), 80);
      // The same sheet does not style a bar of another name.
      QScrollBar other(Qt::Vertical);
      other.setObjectName(QStringLiteral("other"));
      other.setStyleSheet(bar.styleSheet());
      EXPECT_NE(other.sizeHint().width(), 10);
    }
  });
}

}  // namespace
