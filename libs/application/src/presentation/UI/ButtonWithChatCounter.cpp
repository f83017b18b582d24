#include "presentation/UI/ButtonWithChatCounter.h"

#include "UiTools/PixmapWithNumber.h"

#include <QPainter>

ButtonWithChatCounter::ButtonWithChatCounter(QWidget* parent) : QPushButton(parent) {}

ButtonWithChatCounter::ButtonWithChatCounter(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

void ButtonWithChatCounter::setChatCount(int count)
{
  mBadge = QPixmap();
  if (count != 0) {
    const QPixmap picture(mPixmapPath);
    if (!picture.isNull()) mBadge = tools::PixmapWithNumber(picture, 20, 20, 4, 8, 99).withNumber(count);
  }
  update();
}

QPoint ButtonWithChatCounter::badgePosition() const
{
  return QPoint((width() - 1) - 9 - mBadge.width(), height() / 2 - mBadge.height() / 2);
}

void ButtonWithChatCounter::paintEvent(QPaintEvent* event)
{
  QPushButton::paintEvent(event);
  if (mBadge.isNull()) return;
  QPainter painter(this);
  painter.drawPixmap(badgePosition(), mBadge);
}

QSize ButtonWithChatCounter::sizeHint() const { return mBadge.isNull() ? QSize(0, 0) : mBadge.size(); }
