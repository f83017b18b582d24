#pragma once
// Checks of the compiled-in resource sets: that a path resolves, that it
// holds a picture of the expected size, and that its corners are clear, so
// that round icons and pointers show the background around them. Needs a
// Gui application (image plug-ins).
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <gtest/gtest.h>

#include <string>

namespace norvale::testing {

struct ExpectedPicture {
  const char* path;
  int width;
  int height;
  bool clearCorners = false;
};

inline bool resolves(const char* path) { return QFile::exists(QString::fromUtf8(path)); }

inline bool cornersClear(const QImage& image)
{
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  const int r = argb.width() - 1, b = argb.height() - 1;
  for (const QPoint corner : {QPoint(0, 0), QPoint(r, 0), QPoint(0, b), QPoint(r, b)})
    if (qAlpha(argb.pixel(corner)) != 0) return false;
  return true;
}

// Loads the picture as the program does and checks its size, that it is not
// empty (some pixel is visible) and, where asked, its corners.
inline void expectPicture(const ExpectedPicture& expected)
{
  SCOPED_TRACE(expected.path);
  QImageReader reader(QString::fromUtf8(expected.path));
  const QImage image = reader.read();
  ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
  EXPECT_EQ(image.width(), expected.width);
  EXPECT_EQ(image.height(), expected.height);
  EXPECT_TRUE(image.hasAlphaChannel());
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  bool visible = false;
  for (int y = 0; y < argb.height() && !visible; ++y)
    for (int x = 0; x < argb.width() && !visible; ++x) visible = qAlpha(argb.pixel(x, y)) >= 32;
  EXPECT_TRUE(visible) << "nothing drawn";
  if (expected.clearCorners) {
    EXPECT_TRUE(cornersClear(image));
  }
}

}  // namespace norvale::testing
