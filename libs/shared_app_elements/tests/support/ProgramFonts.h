#pragma once
// The program's own fonts, registered once per process, so that the
// pictures of the screen tests show the faces a person sees.
#include <QFontDatabase>
#include <QString>

#include <gtest/gtest.h>

namespace norvale::testing {

inline void addFonts()
{
  static const bool added = [] {
    return QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Interstate-Light2.ttf")) >= 0 &&
           QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Interstate-Bold2.ttf")) >= 0;
  }();
  ASSERT_TRUE(added);
}

}  // namespace norvale::testing
