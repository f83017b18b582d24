#pragma once
// Runs test code in a forked child for cases that change process-wide state
// for good (start counts, singletons): the body's GoogleTest assertions fail
// the child, which fails the test in the runner. A child that hangs is ended
// by an alarm.
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

namespace service::testing {

// Only a hang: a body may take many times its usual time on a loaded
// two-core machine.
constexpr unsigned cFreshProcessAlarmSeconds = 240;

template <class Body>
void inFreshProcess(Body body)
{
  const norvale::testing::ChildOutcome outcome = norvale::testing::runInChild([&] {
    ::alarm(cFreshProcessAlarmSeconds);
    body();
    std::fflush(nullptr);
    std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
  });
  EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.output << outcome.errors;
}

}  // namespace service::testing
