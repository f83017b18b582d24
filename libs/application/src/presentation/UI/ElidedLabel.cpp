#include "presentation/UI/ElidedLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>

ElidedLabel::ElidedLabel(QWidget* parent, Qt::WindowFlags flags)
    : QLabel(parent, flags), mElideMode(Qt::ElideRight)
{
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent, Qt::WindowFlags flags)
    : QLabel(text, parent, flags), mElideMode(Qt::ElideRight)
{
}

ElidedLabel::ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent, Qt::WindowFlags flags)
    : QLabel(text, parent, flags), mElideMode(mode)
{
}

void ElidedLabel::setText(const QString& text)
{
  QLabel::setText(text);
  setToolTip(text);
  cacheElidedText(width());
}

void ElidedLabel::cacheElidedText(int width)
{
  mElidedText = fontMetrics().elidedText(text(), mElideMode, width, Qt::TextShowMnemonic);
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
  QLabel::resizeEvent(event);
  cacheElidedText(event->size().width());
}

void ElidedLabel::paintEvent(QPaintEvent* event)
{
  if (mElideMode == Qt::ElideNone || mElidedText.isEmpty()) {
    QLabel::paintEvent(event);
  } else {
    QPainter painter(this);
    painter.drawText(QRect(0, 0, width(), height()), static_cast<int>(alignment()), mElidedText);
  }
  if (mElidedText != text()) Q_EMIT repaintAndElided();
}
