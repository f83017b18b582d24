#include "presentation/ArgCoder.h"

#include "delegate/CallBack.h"
#include "support/LogCapture.h"
#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

namespace {

using hx::delegate::signal;
using norvale::testing::LogCapture;

std::string undecodable(const std::string& text, const std::string& what)
{
  return "could not decode the " + std::to_string(text.size()) + " bytes of " + what;
}

TEST(Args, WritesEachValueInOrder)
{
  EXPECT_EQ(sl::Args(std::string("abc"), 7u).asCompactString(), R"(["abc",7])");
  EXPECT_EQ(sl::Args().asCompactString(), "[]");
}

TEST(Args, BoundToAResultCallbackPassesItsTextAndNothingWhenEmpty)
{
  std::string got;
  sl::ResultCallback onResult = [&](const std::string& text) { got = text; };
  hx::delegate::ABind1<sl::ResultCallback, sl::Args> answer(onResult, sl::Args(std::string("x"), 5u));
  answer();
  EXPECT_EQ(got, R"(["x",5])");

  hx::delegate::ABind1<sl::ResultCallback, sl::Args> none(sl::ResultCallback(), sl::Args(1));
  EXPECT_NO_THROW(none());
}

TEST(OnRpcSuccess, DecodesResultTextsIntoTheTargetsArguments)
{
  struct Case {
    const char* text;
    bool called;
  } cases[] = {{R"(["x",5])", true}, {R"(["x",5,true])", true}, {R"(["x"])", false},
               {R"([5,"x"])", false}, {R"({"a":1})", false},  {"not json", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LogCapture log;
    std::vector<std::pair<std::string, unsigned>> seen;
    boost::function<void(const std::string&, unsigned)> fn = [&](const std::string& s, unsigned n) {
      seen.emplace_back(s, n);
    };
    auto onSuccess = sl::OnRpcSuccess(fn);
    onSuccess(std::string(c.text));
    if (c.called) {
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0], std::make_pair(std::string("x"), 5u));
      EXPECT_TRUE(log.linesWith("could not decode").empty());
    } else {
      EXPECT_TRUE(seen.empty());
      EXPECT_EQ(log.linesWith(undecodable(c.text, "a result")).size(), 1u);
    }
  }
}

TEST(OnRpcSuccess, TargetWithoutParametersIsCalledOnce)
{
  int calls = 0;
  boost::function<void()> fn = [&] { ++calls; };
  sl::OnRpcSuccess(fn)(std::string("[]"));
  EXPECT_EQ(calls, 1);
}

TEST(OnRpcSuccess, FullyBoundDelegateGetsItsBoundValuesAndReadsNothing)
{
  std::vector<std::pair<std::string, unsigned>> seen;
  boost::function<void(const std::string&, unsigned)> fn = [&](const std::string& s, unsigned n) {
    seen.emplace_back(s, n);
  };
  hx::delegate::ABind2<decltype(fn), std::string, unsigned> bound(fn, "bound", 3u);
  sl::OnRpcSuccess(bound)(std::string("[\"ignored\"]"));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], std::make_pair(std::string("bound"), 3u));

  // A delegate with one bound value takes the first from the text.
  seen.clear();
  hx::delegate::ABind1<decltype(fn), unsigned> half(fn, 9u);
  sl::OnRpcSuccess(half)(std::string(R"(["read"])"));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], std::make_pair(std::string("read"), 9u));
}

TEST(OnRpcSuccess, ThrowingTargetIsLoggedOnce)
{
  LogCapture log;
  boost::function<void(int)> fn = [](int) { throw std::runtime_error("boom"); };
  EXPECT_NO_THROW(sl::OnRpcSuccess(fn)(std::string("[4]")));
  EXPECT_EQ(log.linesWith(undecodable("[4]", "a result")).size(), 1u);
}

using Handler = signal<void(const std::string&, int, const sl::ResultCallback&, const sl::ErrorCallback&)>;

struct Answerer : hx::delegate::CallBack {
  ~Answerer() override { disconnect_all(); }
  void handle(const std::string& name, int n, const sl::ResultCallback& onResult, const sl::ErrorCallback&)
  {
    got = name + ":" + std::to_string(n);
    hx::delegate::ABind1<sl::ResultCallback, sl::Args>(onResult, sl::Args(name, n))();
  }
  std::string got;
};

TEST(OnRpc, DecodesParametersAndPassesTheCallbacksOn)
{
  Handler handler;
  Answerer answerer;
  handler.connect(&answerer, &Answerer::handle);
  std::string result;
  int errors = 0;
  sl::OnRpc(handler)(std::string(R"(["n",-4,"extra"])"), [&](const std::string& t) { result = t; },
                     [&](hx::ErrorID) { ++errors; });
  EXPECT_EQ(answerer.got, "n:-4");
  EXPECT_EQ(result, R"(["n",-4])");
  EXPECT_EQ(errors, 0);
}

TEST(OnRpc, FailureIsLoggedAndNoCallbackIsCalled)
{
  for (const char* text : {"[1]", "[]", R"(["a"])", "{"}) {
    SCOPED_TRACE(text);
    LogCapture log;
    Handler handler;
    Answerer answerer;
    handler.connect(&answerer, &Answerer::handle);
    int callbacks = 0;
    sl::OnRpc(handler)(std::string(text), [&](const std::string&) { ++callbacks; },
                       [&](hx::ErrorID) { ++callbacks; });
    EXPECT_EQ(answerer.got, "");
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(log.linesWith(undecodable(text, "parameters")).size(), 1u);
  }
}

// Results and parameters carry passwords as plain array elements; a text
// that fails to decode shows only its size.
TEST(ArgDecoder, AFailedTextLeavesItsContentOutOfTheLog)
{
  const std::string secret = "Pw-7x3kq9";
  const std::string text = R"([")" + secret + R"(","user",true])";
  LogCapture log;
  Handler handler;
  Answerer answerer;
  handler.connect(&answerer, &Answerer::handle);
  sl::OnRpc(handler)(text, sl::ResultCallback(), sl::ErrorCallback());
  boost::function<void(unsigned)> fn = [](unsigned) {};
  sl::OnRpcSuccess(fn)(text);
  EXPECT_EQ(log.linesWith(undecodable(text, "parameters")).size(), 1u);
  EXPECT_EQ(log.linesWith(undecodable(text, "a result")).size(), 1u);
  EXPECT_TRUE(log.linesWith(secret).empty());
}

struct Remote : hx::delegate::CallBack {
  ~Remote() override { disconnect_all(); }
  void take(const std::string& s, unsigned n)
  {
    where = pthread_self();
    done.set_value(s + ":" + std::to_string(n));
  }
  pthread_t where{};
  std::promise<std::string> done;
};

TEST(OnRpcSuccess, TargetOnAnotherThreadGetsCopiesOfTheValues)
{
  hx::testsupport::RunningThread worker;
  Remote remote;
  signal<void(const std::string&, unsigned)> target;
  ASSERT_TRUE(target.connect(&remote, &Remote::take, worker.thread.getHandle()));
  auto future = remote.done.get_future();
  {
    // The decoded values die with this call; the queued one holds copies.
    sl::OnRpcSuccess(target)(std::string(R"(["far",12])"));
  }
  ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(future.get(), "far:12");
  EXPECT_TRUE(pthread_equal(remote.where, worker.thread.getNativeId()));
}

}  // namespace
