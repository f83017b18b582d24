#include "WindowPicture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

// Last: Xlib's macros (None, Status, Bool) would clash with the headers above.
#include <X11/Xlib.h>

namespace norvale::testing {

QImage windowPicture(QWidget& window)
{
  if (!window.isVisible()) window.show();
  // A window shown anew (a dialog that hides and shows itself again to
  // change its text) is exposed once the window manager has mapped it,
  // which on a loaded machine took longer than the default 5 s.
  if (!QTest::qWaitForWindowExposed(&window, 20000)) return QImage();
  // A window that has just taken a new size (a dialog fitting its text, a
  // prompt growing by a line) may still have the old one on the display,
  // and a grab then shows it cut off or unpainted: the picture waits until
  // the display's window has Qt's size, for up to 20 s (a size that never
  // arrives is the outline check's WindowSize finding).
  QElapsedTimer resizing;
  resizing.start();
  while (serverWindowSize(window) != window.size() && resizing.elapsed() < 20000) QTest::qWait(20);
  QScreen* screen = window.windowHandle() ? window.windowHandle()->screen() : QGuiApplication::primaryScreen();
  // Paint now and let the queued updates and the backing store's flush go
  // out; the grab travels on the same connection after them. A loaded
  // machine once showed a grab with the lower part of a window that had
  // just grown still unpainted, so the picture counts only once two grabs
  // in a row agree.
  // A window the display has unmapped meanwhile (it hides and shows itself
  // again) gives no picture; such grabs do not count, for up to 10 s.
  QImage previous;
  QElapsedTimer unmapped;
  unmapped.start();
  for (int attempt = 0; attempt < 20;) {
    window.repaint();
    QApplication::processEvents();
    QImage picture = screen->grabWindow(window.winId()).toImage();
    if (picture.isNull() && unmapped.elapsed() < 10000) {
      QTest::qWait(50);
      continue;
    }
    if (!previous.isNull() && picture == previous) return picture;
    previous = std::move(picture);
    ++attempt;
    QTest::qWait(20);
  }
  return previous;
}

QSize serverWindowSize(QWidget& window)
{
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return QSize();
  XWindowAttributes attributes{};
  QSize size;
  if (XGetWindowAttributes(dpy, static_cast<Window>(window.winId()), &attributes))
    size = QSize(attributes.width, attributes.height);
  XCloseDisplay(dpy);
  return size;
}

QString keepPicture(const QImage& picture, const QString& name)
{
  const QString folder = QStringLiteral(NORVALE_SCREEN_PICTURES);
  if (!QDir().mkpath(folder)) return QString();
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const QString stem = test ? QStringLiteral("%1.%2-").arg(QString::fromUtf8(test->test_suite_name()),
                                                           QString::fromUtf8(test->name()))
                            : QString();
  // Parameterised tests have "/" in their names.
  const QString path = folder + QLatin1Char('/') + QString(stem + name).replace(QLatin1Char('/'), QLatin1Char('_')) +
                       QStringLiteral(".png");
  return picture.save(path, "PNG") ? path : QString();
}

}  // namespace norvale::testing
