#include "delegate/SyncCallbacks.h"
#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using hx::delegate::SyncCallbacks;
using namespace hx::testsupport;

struct CallbackCounts {
  std::atomic<int> successes{0};
  std::atomic<int> errors{0};
  std::atomic<int> lastError{0};
  SyncCallbacks* make()
  {
    return new SyncCallbacks([this] { ++successes; },
                             [this](hx::ErrorID e) {
                               ++errors;
                               lastError = e;
                             });
  }
};

TEST(SyncCallbacks, ReportsTheFirstErrorOnceAfterTheLastAnswer)
{
  struct Answer {
    enum Kind { Success, Error, Warning } kind;
    hx::ErrorID code;
  };
  struct Case {
    std::vector<Answer> answers;
    int successes;
    int errors;
    hx::ErrorID reported;
  } cases[] = {
      {{{Answer::Error, hx::sl_TimeOut}, {Answer::Success, hx::NoError}}, 0, 1, hx::sl_TimeOut},
      {{{Answer::Error, hx::sl_TimeOut}, {Answer::Error, hx::sl_WrongState}}, 0, 1, hx::sl_TimeOut},
      {{{Answer::Warning, hx::sl_TimeOut}, {Answer::Success, hx::NoError}}, 1, 0, hx::NoError},
      {{{Answer::Success, hx::NoError}, {Answer::Success, hx::NoError}}, 1, 0, hx::NoError},
  };
  for (const Case& c : cases) {
    CallbackCounts outcome;
    SyncCallbacks* collector = outcome.make();
    std::vector<boost::function<void()>> successes;
    std::vector<boost::function<void(hx::ErrorID)>> failures;
    for (const Answer& a : c.answers) {
      successes.push_back(collector->bindSuccess());
      failures.push_back(a.kind == Answer::Warning ? collector->bindWarning("warn") : collector->bindError("op"));
    }
    for (size_t i = 0; i < c.answers.size(); ++i) {
      EXPECT_EQ(outcome.successes + outcome.errors, 0) << "finished before the last answer";
      if (c.answers[i].kind == Answer::Success)
        successes[i]();
      else
        failures[i](c.answers[i].code);
    }
    EXPECT_EQ(outcome.successes, c.successes);
    EXPECT_EQ(outcome.errors, c.errors);
    EXPECT_EQ(outcome.lastError, c.reported);
    // The collector let itself go: late answers reach nobody.
    successes[0]();
    EXPECT_EQ(outcome.successes + outcome.errors, 1);
  }
}

TEST(SyncCallbacks, TriggerUpdateWithoutOperationsSucceedsLaterFromTheQueue)
{
  RunningThread owner;
  CallbackCounts outcome;
  int successesInside = -1;
  ASSERT_TRUE(runOn(owner.thread, [&] {
    outcome.make()->triggerUpdate();
    successesInside = outcome.successes;
  }));
  ASSERT_TRUE(runOn(owner.thread, [] {}));
  EXPECT_EQ(successesInside, 0);
  EXPECT_EQ(outcome.successes, 1);
}

TEST(SyncCallbacks, SingleCallbacksRaiseAndLowerBothCounters)
{
  CallbackCounts outcome;
  SmartPtr<SyncCallbacks> collector(outcome.make());
  auto guard = collector->bindSuccess();
  auto only = collector->bindSuccessOnly();
  auto errorOnly = collector->bindErrorOnly();
  EXPECT_EQ(collector->pendingSuccess(), 3u);
  EXPECT_EQ(collector->pendingError(), 2u);
  only();
  EXPECT_EQ(collector->pendingSuccess(), 2u);
  EXPECT_EQ(collector->pendingError(), 1u);
  errorOnly(hx::sl_DataContentError);
  EXPECT_EQ(collector->pendingError(), 0u);
  EXPECT_EQ(outcome.errors, 0);
  guard();
  EXPECT_EQ(outcome.errors, 1);
  EXPECT_EQ(outcome.lastError, hx::sl_DataContentError);
}

TEST(SyncCallbacks, AnswersFromManyThreadsFinishExactlyOnce)
{
  CallbackCounts outcome;
  SyncCallbacks* collector = outcome.make();
  constexpr int kOperations = 64;
  std::vector<boost::function<void()>> answers;
  for (int i = 0; i < kOperations; ++i) answers.push_back(collector->bindSuccessOnly());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = t; i < kOperations; i += 4) answers[static_cast<size_t>(i)]();
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(outcome.successes, 1);
  EXPECT_EQ(outcome.errors, 0);
}

}  // namespace
