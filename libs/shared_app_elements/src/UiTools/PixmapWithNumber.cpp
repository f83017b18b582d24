#include "UiTools/PixmapWithNumber.h"

#include <QFont>
#include <QPainter>
#include <QString>

namespace tools {

PixmapWithNumber::PixmapWithNumber(const QPixmap& source, const QSize& targetSize, int margin, int fontPointSize,
                                   int highestNumber)
    : mSource(source),
      mTargetSize(targetSize),
      mMargin(margin),
      mFontPointSize(fontPointSize),
      mHighestNumber(highestNumber)
{
}

PixmapWithNumber::PixmapWithNumber(const QPixmap& source, int width, int height, int margin, int fontPointSize,
                                   int highestNumber)
    : PixmapWithNumber(source, QSize(width, height), margin, fontPointSize, highestNumber)
{
}

PixmapWithNumber::~PixmapWithNumber() = default;

QPixmap PixmapWithNumber::withNumber(int number) const
{
  QPixmap picture = mSource.scaled(mTargetSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  if (number <= 0 || picture.isNull()) return picture;
  QPainter painter(&picture);
  painter.setPen(Qt::white);
  painter.setFont(QFont(QStringLiteral("Arial"), mFontPointSize, QFont::Bold, false));
  const QString text = number > mHighestNumber ? QStringLiteral("*") : QString::number(number);
  const QRect area(mMargin, mMargin - 2, mTargetSize.width() - 2 * mMargin, mTargetSize.height() - 2 * mMargin);
  painter.drawText(area, Qt::AlignHCenter | Qt::AlignVCenter, text);
  return picture;
}

}  // namespace tools
