#include "presentation/UI/LineDelim.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

#include <cmath>

namespace {
int globalY(const QMouseEvent* event) { return static_cast<int>(std::lround(event->globalPosition().y())); }
}  // namespace

LineDelim::LineDelim(QWidget* parent) : QWidget(parent)
{
  setFixedHeight(10);
  setCursor(Qt::SplitVCursor);
}

void LineDelim::mousePressEvent(QMouseEvent* event)
{
  event->accept();
  mPressY = globalY(event);
}

void LineDelim::mouseMoveEvent(QMouseEvent* event)
{
  event->accept();
  mOffset = mPressY - globalY(event);
  Q_EMIT emitOffset(mOffset);
}

void LineDelim::mouseReleaseEvent(QMouseEvent* event)
{
  event->accept();
  mOffset = 0;
  mPressY = 0;
  Q_EMIT initSig();
}

void LineDelim::paintEvent(QPaintEvent* /*event*/)
{
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
