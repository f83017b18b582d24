#pragma once
// Waiting on the test's thread with its Qt event loop running: until a
// condition holds (false when the limit passed first), or for a while, for
// what must not come.
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <functional>

namespace service::testing {

inline bool spinUntil(const std::function<bool()>& done, int limitMs)
{
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

inline void spinFor(int ms)
{
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace service::testing
