// The application object ends its event loop as a quit when the system asks
// the process to end (SIGTERM at shut-down, SIGHUP when the terminal or the
// session goes), so that aboutToQuit runs; before and after it, the signals
// keep the handling they had.
#include "private/TiremCoreApplication.h"

#include "support/ApplicationChild.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using hx::TiremCoreApplication;
using norvale::testing::expectChildPassed;
using norvale::testing::runInChild;

// What a child reports through its exit code.
enum ChildResult : int {
  cQuitAsExpected = 0,
  cNoAboutToQuit = 2,
  cWrongResult = 3,
};

// Runs the event loop until it ends; a loop nothing ends gives up after the
// alarm of the child.
ChildResult runLoopAndJudge(TiremCoreApplication& app, hx::ErrorID expected)
{
  bool aboutToQuit = false;
  QObject::connect(&app, &QCoreApplication::aboutToQuit, [&aboutToQuit] { aboutToQuit = true; });
  const hx::ErrorID result = app.exec();
  if (result != expected) return cWrongResult;
  return aboutToQuit ? cQuitAsExpected : cNoAboutToQuit;
}

class QuitSignal : public ::testing::TestWithParam<int> {};

// A real second process, sent the signal from outside while its loop runs.
TEST_P(QuitSignal, FromAnotherProcessEndsTheLoopAsAQuit)
{
  const int signalNumber = GetParam();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::alarm(norvale::testing::cChildAlarmSeconds);
    ChildResult verdict;
    {
      TiremCoreApplication app("tool");
      // Ready once the loop itself runs.
      QTimer::singleShot(0, [&] {
        const char byte = 'r';
        [[maybe_unused]] const ssize_t n = ::write(ready[1], &byte, 1);
      });
      verdict = runLoopAndJudge(app, hx::hx_Quit);
    }
    ::_exit(verdict);
  }
  ::close(ready[1]);
  char byte = 0;
  const ssize_t got = ::read(ready[0], &byte, 1);
  ::close(ready[0]);
  if (got == 1 && child > 0) ::kill(child, signalNumber);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  ASSERT_EQ(got, 1) << "the child never ran its loop";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), cQuitAsExpected);
}

INSTANTIATE_TEST_SUITE_P(TerminationSignals, QuitSignal, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGHUP");
                         });

TEST(QuitSignalBridge, ASignalBeforeTheLoopQuitsItAsSoonAsItRuns)
{
  expectChildPassed(runInChild([] {
    ::alarm(norvale::testing::cChildAlarmSeconds);
    ChildResult verdict;
    {
      TiremCoreApplication app("tool");
      ::raise(SIGTERM);
      verdict = runLoopAndJudge(app, hx::hx_Quit);
    }
    ::_exit(verdict);
  }));
}

TEST(QuitSignalBridge, AfterTheApplicationTheSignalTakesItsPreviousCourse)
{
  // Ignored before: ignored again afterwards.
  expectChildPassed(runInChild([] {
    ::signal(SIGHUP, SIG_IGN);
    {
      TiremCoreApplication app("tool");
      struct sigaction during = {};
      ::sigaction(SIGHUP, nullptr, &during);
      if (during.sa_handler == SIG_IGN) ::_exit(4);
    }
    struct sigaction after = {};
    ::sigaction(SIGHUP, nullptr, &after);
    ::_exit(after.sa_handler == SIG_IGN ? 0 : 5);
  }));
  // Default before: the signal ends the process again.
  const auto outcome = runInChild([] {
    { TiremCoreApplication app("tool"); }
    ::raise(SIGTERM);
    ::_exit(6);
  });
  ASSERT_TRUE(WIFSIGNALED(outcome.status)) << "exit code " << WEXITSTATUS(outcome.status);
  EXPECT_EQ(WTERMSIG(outcome.status), SIGTERM);
}

// A child forked for a program start is signalled before it has replaced
// its image: it ends as a plain process would, and its parent does not quit.
TEST(QuitSignalBridge, AForkedChildDoesNotQuitItsParent)
{
  expectChildPassed(runInChild([] {
    ::alarm(norvale::testing::cChildAlarmSeconds);
    int status = 0;
    ChildResult verdict;
    {
      TiremCoreApplication app("tool");
      const pid_t grandchild = ::fork();
      if (grandchild == 0) {
        for (;;) ::pause();
      }
      if (grandchild > 0) {
        ::kill(grandchild, SIGTERM);
        while (::waitpid(grandchild, &status, 0) < 0) {
        }
      }
      // A quit the grandchild had written would be waiting at the loop's
      // start, well before this timer.
      QTimer::singleShot(200, [&app] { app.exit(hx::NoError); });
      verdict = runLoopAndJudge(app, hx::NoError);
    }
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGTERM) ::_exit(7);
    ::_exit(verdict);
  }));
}

}  // namespace
