#pragma once
// The picture of a real window as the X server shows it, and where the
// screen tests keep it: PNG files in the build tree's folder of screen
// pictures (kept after the run, one file per test and name). Main thread
// only; needs the xcb platform of the screen-test main.
#include <QImage>
#include <QSize>
#include <QString>

class QWidget;

namespace norvale::testing {

// Shows the window when it is hidden, waits until the server has exposed
// it and Qt has painted it, and returns what the server shows inside it
// (null when the window never became exposed).
QImage windowPicture(QWidget& window);

// The window's size as the X server has it (empty when it has no X window).
QSize serverWindowSize(QWidget& window);

// Writes the picture as "<test suite>.<test name>-<name>.png" into the
// folder of screen pictures; returns the file's path (empty on failure).
QString keepPicture(const QImage& picture, const QString& name);

}  // namespace norvale::testing
