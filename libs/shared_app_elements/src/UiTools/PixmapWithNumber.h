#pragma once
// A picture with a number badge, such as the unread-chat counter of the
// trays: the source picture scaled to a fixed size with a number drawn in
// its middle. Main thread only (pictures and fonts).
#include <QPixmap>
#include <QSize>

namespace tools {

class PixmapWithNumber : public QPixmap {
public:
  // The source picture, the size of the results, the margin around the
  // text, its font size in points and the highest number shown as itself.
  PixmapWithNumber(const QPixmap& source, const QSize& targetSize, int margin, int fontPointSize, int highestNumber);
  PixmapWithNumber(const QPixmap& source, int width, int height, int margin, int fontPointSize, int highestNumber);
  virtual ~PixmapWithNumber();

  // The source picture scaled to the target size (aspect ratio ignored,
  // fast transformation); for a number above 0 with the number drawn on it
  // in white bold Arial, or "*" for a number above the highest, centred in
  // the picture less the margin and 2 pixels above the centre.
  QPixmap withNumber(int number) const;

private:
  QPixmap mSource;
  QSize mTargetSize;
  int mMargin;
  int mFontPointSize;
  int mHighestNumber;
};

}  // namespace tools
