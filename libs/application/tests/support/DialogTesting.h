#pragma once
// What the dialog tests share: a forked child with the program's own
// application object (its main thread takes queued calls inside Qt's event
// loop) on the offscreen platform, a German system language and a running
// layer timer for the dialogs' time-outs; finding the open dialogs and their
// buttons by text and role, pressing them and keys as a person would (QTest),
// and a record of the callbacks that ran.
// Qt's "emit" macro, defined where a Qt header came first, would rewrite the
// signal headers' names.
#pragma push_macro("emit")
#undef emit
#include "delegate/Signal.h"
#include "delegate/SignalObserver.h"
#pragma pop_macro("emit")
#include "private/TiremApplication.h"
#include "time/LayerTimer.h"

#include "presentation/UI/NRVbasicDialog.h"

#include "WidgetTesting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <boost/function.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace application::testing {

constexpr int cDialogWaitMs = 5000;

// The environment first: the application reads the language when it is made.
class DialogApplication : private norvale::testing::LanguageEnvironment, public hx::TiremApplication {
public:
  explicit DialogApplication(const char* lang = "de_DE.UTF-8")
      : norvale::testing::LanguageEnvironment(lang), hx::TiremApplication("dialog_tests")
  {
  }
  hx::time::LayerTimer timer{16};
};

// Runs body() in a child with its own application.
template <class Body>
void inDialogApplication(Body&& body, const char* lang = "de_DE.UTF-8")
{
  norvale::testing::expectChildPassed(norvale::testing::runWithApplication<DialogApplication>(
      [&](DialogApplication&) { body(); }, lang));
}

// The callbacks that ran, by name, in order.
struct Calls {
  std::vector<std::string> got;
  boost::function<void()> fn(const std::string& name)
  {
    return [this, name] { got.push_back(name); };
  }
  boost::function<void(bool)> withState(const std::string& name)
  {
    return [this, name](bool state) { got.push_back(name + ":" + (state ? "1" : "0")); };
  }
};

// Lets the event loop run (queued calls, deferred deletions) for `ms`.
inline void letRun(int ms = 50) { QTest::qWait(ms); }

// The visible common dialogs, newest last.
inline std::vector<NRVbasicDialog*> openDialogs()
{
  std::vector<NRVbasicDialog*> found;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<NRVbasicDialog*>(widget); dialog != nullptr && dialog->isVisible())
      found.push_back(dialog);
  return found;
}

inline std::vector<NRVbasicDialog*> allDialogs()
{
  std::vector<NRVbasicDialog*> found;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<NRVbasicDialog*>(widget)) found.push_back(dialog);
  return found;
}

// The only visible dialog; null (and a failure) when there is not exactly one.
inline NRVbasicDialog* theDialog()
{
  const std::vector<NRVbasicDialog*> open = openDialogs();
  EXPECT_EQ(open.size(), 1u) << "open dialogs";
  return open.size() == 1 ? open.front() : nullptr;
}

inline QPushButton* button(NRVbasicDialog* dialog, const QString& text)
{
  if (dialog == nullptr || dialog->buttonBox() == nullptr) return nullptr;
  for (QAbstractButton* b : dialog->buttonBox()->buttons())
    if (b->text() == text) return qobject_cast<QPushButton*>(b);
  return nullptr;
}

// Clicks the button with the text as a person would; false without one.
inline bool click(NRVbasicDialog* dialog, const QString& text)
{
  QPushButton* b = button(dialog, text);
  if (b == nullptr) return false;
  QTest::mouseClick(b, Qt::LeftButton);
  return true;
}

inline void press(QWidget* widget, Qt::Key key) { QTest::keyClick(widget, key); }

// Whether the dialog has been deleted within the wait.
inline bool gone(const QPointer<NRVbasicDialog>& dialog, int ms = cDialogWaitMs)
{
  return QTest::qWaitFor([&] { return dialog.isNull(); }, ms);
}

}  // namespace application::testing
