#pragma once
// app_elements::window::QTmPointerEvent: what the remote-screen widget tells
// the observers of its pointer-event signal about one local mouse press,
// release or move: the position on the remote screen (remote coordinates)
// and whether a button counts as pressed (1 for a press or a move, 0 for a
// release). The object lives only during the emission; observers copy what
// they keep. Main thread only, like the widget.
#include <QObject>
#include <QPoint>

namespace app_elements::window {

class QTmPointerEvent : public QObject {
  Q_OBJECT
  Q_PROPERTY(QPoint point READ point)
  Q_PROPERTY(unsigned int pressed READ pressed)

public:
  QTmPointerEvent(QPoint point, unsigned int pressed);

  QPoint point() const { return mPoint; }
  unsigned int pressed() const { return mPressed; }
  void setPoint(QPoint point) { mPoint = point; }
  void setPressed(unsigned int pressed) { mPressed = pressed; }

private:
  QPoint mPoint;
  unsigned int mPressed;
};

}  // namespace app_elements::window
