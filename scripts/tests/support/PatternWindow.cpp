// A window of four flat colour blocks for the road's support case: the
// picture the supporter's viewer must show exactly, and the target of the
// supporter's click. Titled "Muster"; prints on standard output, one line
// each, "pattern-shown <x> <y> <width> <height>" once the window is exposed
// (its place on the screen as the window system gives it then) and
// "pattern-pressed <x> <y> <button>" for every mouse press, in the window's
// own coordinates.
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <cstdio>

namespace {

class Pattern : public QWidget {
public:
  // The blocks' colours, left to right and top to bottom.
  static constexpr QRgb cColours[4] = {0x12a45c, 0xd23c28, 0x283cd2, 0xf0e678};

protected:
  void paintEvent(QPaintEvent*) override
  {
    QPainter painter(this);
    const int w = width() / 2, h = height() / 2;
    for (int i = 0; i < 4; ++i) painter.fillRect((i % 2) * w, (i / 2) * h, w, h, QColor::fromRgb(cColours[i]));
    if (!mShown) {
      mShown = true;
      const QPoint at = mapToGlobal(QPoint(0, 0));
      std::printf("pattern-shown %d %d %d %d\n", at.x(), at.y(), width(), height());
      std::fflush(stdout);
    }
  }
  void mousePressEvent(QMouseEvent* event) override
  {
    const QPoint at = event->position().toPoint();
    std::printf("pattern-pressed %d %d %d\n", at.x(), at.y(), static_cast<int>(event->button()));
    std::fflush(stdout);
  }

private:
  bool mShown = false;
};

}  // namespace

int main(int argc, char** argv)
{
  QApplication application(argc, argv);
  Pattern window;
  window.setWindowTitle(QStringLiteral("Muster"));
  window.setFixedSize(240, 160);
  window.show();
  return application.exec();
}
