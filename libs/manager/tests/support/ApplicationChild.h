#pragma once
// Runs test code with a fresh application object of its own. Qt allows one
// application per process, and the object turns the calling thread into the
// main thread for good, so each run happens in a forked child: the body's
// GoogleTest assertions are printed there and make the child fail, which
// expectChildPassed reports in the test runner.
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace norvale::testing {

// A child that hangs is ended after this many seconds: far past what the
// longest end-to-end body needs on a loaded two-core machine (one took over
// 30 s there), so that only a hang ends it this way. The runner's own ctest
// time-out may end the runner first; the alarm still ends the child.
constexpr unsigned cChildAlarmSeconds = 240;

// Constructs App with `args`, runs body(app), destroys the application and
// ends the child with 0 when no assertion failed.
template <class App, class Body, class... Args>
ChildOutcome runWithApplication(Body&& body, Args&&... args)
{
  return runInChild([&] {
    ::alarm(cChildAlarmSeconds);
    {
      App app(std::forward<Args>(args)...);
      body(app);
    }
    std::fflush(nullptr);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  });
}

inline void expectChildPassed(const ChildOutcome& outcome)
{
  ASSERT_TRUE(WIFEXITED(outcome.status)) << "child ended by signal " << WTERMSIG(outcome.status) << "\n"
                                         << outcome.output << outcome.errors;
  EXPECT_EQ(WEXITSTATUS(outcome.status), 0) << outcome.output << outcome.errors;
}

}  // namespace norvale::testing
