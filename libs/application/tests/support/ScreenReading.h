#pragma once
// What the screen tests of windows share: the shared resources' two fonts
// added once per process, and the outline check of a window placed where
// the tests place it, with its size on the X server. Main thread, under the
// screen-test main.
#include "support/SettingsWorld.h"

#include "OutlineCheck.h"
#include "WindowPicture.h"

#include <QFontDatabase>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

namespace application::testing {

inline void addInterstateFonts()
{
  static const bool added = [] {
    return QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Interstate-Light2.ttf")) >= 0 &&
           QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Interstate-Bold2.ttf")) >= 0;
  }();
  ASSERT_TRUE(added);
}

// Every text whole, inside, uncovered and read back; the picture kept under
// `name`.
inline void expectReadable(QWidget& window, const QStringList& texts, const char* name, QSize size)
{
  window.move(120, 80);
  settle();
  const auto report = norvale::testing::checkOutline(window, texts, QString::fromLatin1(name));
  EXPECT_TRUE(report.passed()) << report.describe();
  EXPECT_EQ(norvale::testing::serverWindowSize(window), size);
}

}  // namespace application::testing
