#pragma once
// LineDelim: the 10-pixel strip between a chat pane's record area and its
// input frame. While the user drags it, emitOffset tells how many pixels the
// pointer went up since the press (negative when down); the release emits
// initSig once. Main thread.
#include <QWidget>

class LineDelim : public QWidget {
  Q_OBJECT

public:
  explicit LineDelim(QWidget* parent = nullptr);

Q_SIGNALS:
  void emitOffset(int offset);
  void initSig();

public Q_SLOTS:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  int mOffset = 0;
  int mPressY = 0;
};
