#pragma once
// Widget tests run in a forked child with an application object of its own
// (Qt allows one per process, and the system language is read once), on the
// offscreen platform the test main chooses. Pixels are compared through
// QWidget::grab.
#include "ApplicationChild.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <cstdlib>

namespace norvale::testing {

// The language environment of the child: LANG alone decides.
struct LanguageEnvironment {
  explicit LanguageEnvironment(const char* lang)
  {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE", "LC_NUMERIC", "LC_CTYPE"}) ::unsetenv(name);
    ::setenv("LANG", lang, 1);
  }
};

inline int& testArgc()
{
  static int argc = 1;
  return argc;
}

inline char** testArgv()
{
  static char name[] = "widget_tests";
  static char* argv[] = {name, nullptr};
  return argv;
}

// The environment comes first: it is set before the application reads it.
class TestApplication : private LanguageEnvironment, public QApplication {
public:
  explicit TestApplication(const char* lang = "en_US.UTF-8")
      : LanguageEnvironment(lang), QApplication(testArgc(), testArgv())
  {
  }
};

// Runs body(app) in a child with its own application and reports its
// assertions in the test runner.
template <class Body>
void inApplication(Body&& body, const char* lang = "en_US.UTF-8")
{
  expectChildPassed(runWithApplication<TestApplication>(std::forward<Body>(body), lang));
}

// Shows the widget, lets the event loop deliver what showing it queued, and
// returns its picture.
inline QImage shownPicture(QWidget& widget)
{
  if (!widget.isVisible()) widget.show();
  QApplication::processEvents();
  return widget.grab().toImage();
}

}  // namespace norvale::testing
