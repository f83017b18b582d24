// The widget application object: its event loop outlives the last window,
// and the singleton holder can make it without a name.
#include "private/TiremApplication.h"

#include "support/ApplicationChild.h"
#include "support/ThreadSupport.h"

#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using hx::TiremApplication;
using norvale::testing::expectChildPassed;
using norvale::testing::runWithApplication;

TEST(TiremApplication, ClosingTheLastWindowDoesNotEndTheLoop)
{
  expectChildPassed(runWithApplication<TiremApplication>([](TiremApplication& app) {
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    QWidget window;
    window.show();
    bool closed = false;
    QTimer::singleShot(0, [&] { closed = window.close(); });
    // Only this ends the loop; a loop ended by the close would give NoError.
    QTimer::singleShot(100, [&] { app.exit(hx::hx_Quit); });
    QTimer::singleShot(static_cast<int>(hx::testsupport::cLimitMs), [&] { app.exit(hx::sl_GeneralException); });
    EXPECT_EQ(app.exec(), hx::hx_Quit);
    EXPECT_TRUE(closed);
  }));
}

TEST(TiremApplication, TheSingletonHolderMakesItUnderTheDefaultName)
{
  const auto outcome = norvale::testing::runInChild([] {
    ::alarm(norvale::testing::cChildAlarmSeconds);
    TiremApplication* app = TiremApplication::GetDynamicSingletonPtr();
    const bool made = app != nullptr && TiremApplication::IsDynamicSingleton() &&
                      hx::TiremApplicationBase::mTiremApplicationBase.load() == app &&
                      QCoreApplication::applicationName() == "not yet intialized";
    TiremApplication::ReleaseSingleton();
    const bool released = TiremApplication::GetSingletonPtr() == nullptr &&
                          hx::TiremApplicationBase::mTiremApplicationBase.load() == nullptr &&
                          QCoreApplication::instance() == nullptr;
    _exit(made ? (released ? 0 : 2) : 1);
  });
  expectChildPassed(outcome);
}

}  // namespace
