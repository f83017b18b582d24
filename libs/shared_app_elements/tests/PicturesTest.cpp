// The number badge and scaled pictures in labels.
#include "UiTools/Pictures.h"
#include "UiTools/PixmapWithNumber.h"

#include "WidgetTesting.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

using norvale::testing::inApplication;
using norvale::testing::TestApplication;

// A source whose every pixel differs, so that a wrong scaling shows.
QPixmap gradient(int width, int height)
{
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgba(20 * x % 256, 15 * y % 256, (x * y) % 256, 255));
  return QPixmap::fromImage(image);
}

QImage asImage(const QPixmap& pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_ARGB32); }

// The pixels in which two pictures of one size differ.
QRect changedArea(const QImage& a, const QImage& b)
{
  QRect area;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) area |= QRect(x, y, 1, 1);
  return area;
}

TEST(PixmapWithNumber, DrawsTheNumberInsideTheTextRectangleOnly)
{
  inApplication([](TestApplication&) {
    const QPixmap source = gradient(13, 11);
    const tools::PixmapWithNumber badge(source, QSize(30, 30), 6, 8, 99);
    const QImage plain = asImage(source.scaled(QSize(30, 30), Qt::IgnoreAspectRatio, Qt::FastTransformation));
    EXPECT_EQ(asImage(badge.withNumber(0)), plain);
    EXPECT_EQ(asImage(badge.withNumber(-3)), plain);

    const QImage star = asImage(badge.withNumber(100));
    EXPECT_EQ(asImage(badge.withNumber(101)), star);
    const QImage ninetyNine = asImage(badge.withNumber(99));
    EXPECT_NE(ninetyNine, star);

    // Left edge the margin, top edge the margin less 2, both sizes less
    // twice the margin.
    const QRect textArea(6, 4, 18, 18);
    for (int n : {1, 7, 99, 100}) {
      const QImage drawn = asImage(badge.withNumber(n));
      ASSERT_EQ(drawn.size(), QSize(30, 30));
      const QRect changed = changedArea(plain, drawn);
      EXPECT_FALSE(changed.isEmpty()) << n;
      EXPECT_TRUE(textArea.contains(changed)) << n;
    }
  });
}

TEST(PixmapWithNumber, TheSizeMayBeGivenAsWidthAndHeight)
{
  inApplication([](TestApplication&) {
    const QPixmap source = gradient(8, 8);
    const tools::PixmapWithNumber bySize(source, QSize(20, 24), 4, 8, 9);
    const tools::PixmapWithNumber byNumbers(source, 20, 24, 4, 8, 9);
    EXPECT_EQ(asImage(byNumbers.withNumber(12)), asImage(bySize.withNumber(12)));
    EXPECT_EQ(byNumbers.withNumber(3).size(), QSize(20, 24));
  });
}

TEST(Pictures, AssignScaledFitsTheShownPictureOrTheLabel)
{
  inApplication([](TestApplication&) {
    const QPixmap square = gradient(100, 100);
    QLabel empty;
    empty.resize(40, 20);
    tools::assignScaled(&empty, &square);
    EXPECT_EQ(empty.pixmap().size(), QSize(20, 20));

    QLabel showing;
    showing.resize(200, 200);
    showing.setPixmap(gradient(30, 30));
    const QPixmap wide = gradient(100, 50);
    tools::assignScaled(&showing, &wide);
    EXPECT_EQ(showing.pixmap().size(), QSize(30, 15));
  });
}

}  // namespace
