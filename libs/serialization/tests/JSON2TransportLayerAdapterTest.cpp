#include "LogCapture.h"
#include "log/LogLevels.h"
#include "support/TransportTesting.h"
#include "time/Clock.h"
#include "transport/Channels/JSON2TransportLayerAdapter.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using sl::testing::QueueThread;
using Adapter = sl::JSON2TransportLayerAdapter;

// The layer beneath the adapter: bytes the test pushes, writes it keeps.
class FakeBottom : public sl::TransportLayer {
public:
  explicit FakeBottom(std::atomic<bool>* destroyed = nullptr) : mDestroyed(destroyed) {}
  ~FakeBottom() override
  {
    if (mDestroyed != nullptr) *mDestroyed = true;
  }
  void push(const std::string& bytes) { held.write(bytes); }
  hx::ErrorID readAll(hx::mem::MemoryAtomList* out) override
  {
    held.pop_front(*out, held.size());
    return hx::NoError;
  }
  void write(const hx::mem::MemoryAtomList& data, const ErrorCallback& onWritten) override
  {
    hx::mem::MemoryAtomList copy(data);
    std::string text;
    copy.read(text, copy.size());
    written.push_back(text);
    if (!onWritten.empty()) onWritten(hx::NoError);
  }
  void close(hx::ErrorID reason) override { closedWith.push_back(reason); }
  sl::State state() const override { return current; }
  void connect(const SuccessCallback& onSuccess, const ErrorCallback&) override { onSuccess(); }

  hx::mem::MemoryAtomList held;
  std::vector<std::string> written;
  std::vector<hx::ErrorID> closedWith;
  std::atomic<sl::State> current{sl::CONNECTED};

private:
  std::atomic<bool>* mDestroyed;
};

// What a receiver got: texts, and closes as "close:<reason>".
struct Received {
  std::mutex lock;
  std::vector<std::string> items;
  Adapter::Receiver receiver()
  {
    return [this](hx::ErrorID e, Adapter::Text text) {
      std::lock_guard<std::mutex> hold(lock);
      items.push_back(text ? *text : "close:" + std::to_string(e) + (text ? "" : ":null"));
    };
  }
  std::vector<std::string> get()
  {
    std::lock_guard<std::mutex> hold(lock);
    return items;
  }
};

struct Stack {
  SmartPtr<Adapter> adapter;
  FakeBottom* bottom = nullptr;
};

Stack makeStack(std::atomic<bool>* destroyed = nullptr)
{
  Stack stack;
  stack.adapter = Adapter::create();
  stack.bottom = new FakeBottom(destroyed);
  stack.adapter->append(SmartPtr<sl::TransportLayer>(stack.bottom));
  return stack;
}

struct FramingCase {
  const char* name;
  std::string input;
  std::vector<std::string> texts;
};

const std::vector<FramingCase>& framingCases()
{
  static const std::vector<FramingCase> cases = {
      {"two objects back to back", R"({"a":1}{"b":[2]})", {R"({"a":1})", R"({"b":[2]})"}},
      {"braces inside a string", R"({"s":"}{][ x"})", {R"({"s":"}{][ x"})"}},
      {"escaped quote", R"({"s":"a\"}"})", {R"({"s":"a\"}"})"}},
      {"escaped backslash ends the string", R"({"s":"\\"}{"t":1})", {R"({"s":"\\"})", R"({"t":1})"}},
      {"line feeds around", "\n{\"a\":1}\n", {R"({"a":1})"}},
      {"outer string with a brace", R"("{" {"a":1})", {R"({"a":1})"}},
      {"number and true before", R"(12 true {"a":1})", {R"({"a":1})"}},
      {"stray closers skipped", R"(}]{"a":1})", {R"({"a":1})"}},
      {"closers of the wrong kind", R"({"a":[1,2}])", {R"({"a":[1,2}])"}},
      {"outer array", R"([1,{"x":[]}])", {R"([1,{"x":[]}])"}},
      {"bare string and number give nothing", R"("x" 5 null)", {}},
      {"nested and bytes from 0x80", "{\"\xC3\xA4\":{\"b\":[{}]}} ", {"{\"\xC3\xA4\":{\"b\":[{}]}}"}},
  };
  return cases;
}

TEST(JSON2TransportLayerAdapter, FramingTableSplitAtEveryPosition)
{
  QueueThread worker;
  for (const FramingCase& c : framingCases()) {
    for (std::size_t split = 0; split <= c.input.size(); ++split) {
      SCOPED_TRACE(std::string(c.name) + " split at " + std::to_string(split));
      Received got;
      ASSERT_TRUE(worker.run([&] {
        Stack stack = makeStack();
        stack.adapter->registerReceiver(got.receiver());
        stack.bottom->push(c.input.substr(0, split));
        stack.adapter->onReadable();
        stack.bottom->push(c.input.substr(split));
        stack.adapter->onReadable();
      }));
      EXPECT_EQ(got.get(), c.texts);
    }
  }
}

// The framing rule one byte at a time, written out plainly, with the
// fields of the scan, so that the scan's jumps over string contents can be
// held against it byte for byte.
struct ByteRule {
  using Kind = Adapter::ParseState::PARSE_STATE;
  std::vector<std::pair<Kind, std::int32_t>> stack;
  std::uint64_t pos = 0;
  std::uint64_t msgStart = 0;
  char prev = 0;
  std::int32_t closed = 0;
  bool tooDeep = false;

  // The next text cut from `buffer`, or nothing.
  std::optional<std::string> next(std::string& buffer)
  {
    for (; pos < buffer.size(); ++pos) {
      const char c = buffer[pos];
      if (!stack.empty() && stack.back().first == Adapter::ParseState::IN_STRING) {
        if (c == '"' && prev == '\\')
          prev = c;
        else if (c == '"') {
          prev = 0;
          stack.pop_back();
        } else if (c == '\\' && prev == '\\')
          prev = 0;
        else
          prev = c;
        continue;
      }
      if (c == '{' || c == '[' || c == '"') {
        if (c != '"' && stack.size() >= Adapter::cMaxDepth) {
          tooDeep = true;
          return std::nullopt;
        }
        if (stack.empty()) msgStart = pos;
        stack.emplace_back(c == '{'   ? Adapter::ParseState::IN_OBJECT
                           : c == '[' ? Adapter::ParseState::IN_ARRAY
                                      : Adapter::ParseState::IN_STRING,
                           static_cast<std::int32_t>(pos));
      } else if ((c == '}' || c == ']') && !stack.empty()) {
        if (stack.size() == 1) ++closed;
        stack.pop_back();
      }
      if (stack.empty() && closed != 0) {
        std::string text = buffer.substr(msgStart, pos + 1 - msgStart);
        buffer.erase(0, pos + 1);
        *this = ByteRule();
        return text;
      }
    }
    return std::nullopt;
  }
};

// A string holding `token` after `before` plain bytes, so that the token
// falls at every place of the scan's 64-byte steps and of the reads.
std::string stringWith(std::size_t before, const std::string& token)
{
  return "{\"k\":\"" + std::string(before, 'a') + token + std::string(100 - before, 'b') + "\",\"n\":[1]}";
}

std::vector<std::pair<std::string, std::string>> stringScanCases()
{
  std::vector<std::pair<std::string, std::string>> cases;
  const char* tokens[] = {"\\\"",         "\\\\",   "\\n",       "\\\\\\\"",  "\\\\\\\\", "\\\\\\\\\\\"",
                          "\\\\\\\\\\\\", "\\u00e9", "}{][\\\\", "\xC3\xA4\""};
  for (const char* token : tokens)
    for (std::size_t before = 0; before <= 70; ++before)
      cases.emplace_back(std::string("token ") + token + " after " + std::to_string(before), stringWith(before, token));
  std::string dense;
  for (int i = 0; i < 100; ++i) dense += i % 7 == 0 ? "\\\\\\\"" : "y\\n";
  cases.emplace_back("escapes every few bytes", "[\"" + dense + "\",\"" + dense + "\"]");
  cases.emplace_back("nested quotes", R"({"a":"x\"y\"z","b":["\"",{"c":"\\\\\""}],"d":"\\"} ["\\\"]"])");
  cases.emplace_back("top-level strings between values", R"("a\"{" [1] "\\" "x\\\"}" {"b":"]"})");
  cases.emplace_back("a string left open", "[\"" + std::string(100, 'x') + "\\\\\\\"" + std::string(50, 'y'));
  cases.emplace_back("a string left open after a backslash", "[\"" + std::string(127, 'x') + "\\");
  // Runs of backslashes of every length, quotes among them.
  std::mt19937 random(19);
  for (int round = 0; round < 100; ++round) {
    std::string text = "[\"";
    for (int i = 0; i < 300; ++i) text.push_back("ab\\\\\"{]"[random() % 7]);
    cases.emplace_back("random bytes of string syntax, round " + std::to_string(round), text + "\"]");
  }
  std::string deep(Adapter::cMaxDepth, '[');
  cases.emplace_back("brackets inside a string at the depth bound", deep + "\"[[\\\"[" + std::string(90, '{') + "\"");
  cases.emplace_back("the depth bound passed after a string", deep + "\"" + std::string(70, 'q') + "\\\\\"[");
  return cases;
}

TEST(JSON2TransportLayerAdapter, StringJumpsCutAndLeaveTheScanAsTheByteRuleDoes)
{
  for (const auto& [name, input] : stringScanCases()) {
    for (const std::size_t chunk : {std::size_t(1), std::size_t(3), std::size_t(64), std::size_t(65), input.size()}) {
      SCOPED_TRACE(name + ", reads of " + std::to_string(chunk));
      Adapter::ParseState scan;
      ByteRule rule;
      std::string scanned;
      std::string ruled;
      std::vector<std::string> scanTexts;
      std::vector<std::string> ruleTexts;
      for (std::size_t at = 0; at < input.size() && !scan.mTooDeep; at += chunk) {
        scanned += input.substr(at, chunk);
        ruled += input.substr(at, chunk);
        std::size_t from = 0;
        while (const Adapter::Text text = scan.tryFindMsgFrom(&scanned, &from)) scanTexts.push_back(*text);
        scanned.erase(0, from);
        while (const std::optional<std::string> text = rule.next(ruled)) ruleTexts.push_back(*text);
        ASSERT_EQ(scanTexts, ruleTexts);
        ASSERT_EQ(scanned, ruled);
        ASSERT_EQ(scan.mPos, rule.pos);
        ASSERT_EQ(scan.mPrevChar, rule.prev);
        ASSERT_EQ(scan.mStack, rule.stack);
        ASSERT_EQ(scan.mTooDeep, rule.tooDeep);
        ASSERT_EQ(scan.mClosedCount, rule.closed);
        if (scan.inValue()) ASSERT_EQ(scan.mMsgStart, rule.msgStart);
      }
    }
  }
}

TEST(JSON2TransportLayerAdapter, TextsCutFromOneReadOfManyHoldOnlyTheirOwnBytes)
{
  // A stream of replies in one read, behind a long text read in pieces:
  // every text comes out whole and in order, and none keeps the storage of
  // the read it came in, which a queue of texts would hold many times over.
  QueueThread worker;
  const std::string longText = "[\"" + std::string(100000, 'x') + "\"]";
  std::vector<std::string> expected{longText};
  std::string stream = longText.substr(60000) + "\n";
  for (int i = 0; i < 1000; ++i) {
    expected.push_back(R"({"result":["ping"],"id":["c",)" + std::to_string(i) + "]}");
    stream += expected.back() + "\n";
  }
  stream += "[\"open";
  std::vector<Adapter::Text> texts;
  ASSERT_TRUE(worker.run([&] {
    Stack stack = makeStack();
    stack.adapter->registerReceiver([&texts](hx::ErrorID, Adapter::Text text) {
      if (text) texts.push_back(text);
    });
    stack.bottom->push(longText.substr(0, 60000));
    stack.adapter->onReadable();
    stack.bottom->push(stream);
    stack.adapter->onReadable();
    stack.bottom->push("\"]");
    stack.adapter->onReadable();
  }));
  expected.push_back("[\"open\"]");
  ASSERT_EQ(texts.size(), expected.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ASSERT_EQ(*texts[i], expected[i]) << "text " << i;
    EXPECT_LE(texts[i]->capacity(), 2 * texts[i]->size() + 32) << "text " << i;
  }
}

TEST(JSON2TransportLayerAdapter, ObjectInTwoReadsArrivesAfterTheSecond)
{
  QueueThread worker;
  Received got;
  Stack stack;
  ASSERT_TRUE(worker.run([&] {
    stack = makeStack();
    stack.adapter->registerReceiver(got.receiver());
  }));
  ASSERT_TRUE(worker.run([&] {
    stack.bottom->push(R"({"a":)");
    stack.adapter->onReadable();
  }));
  EXPECT_TRUE(got.get().empty());
  ASSERT_TRUE(worker.run([&] {
    stack.bottom->push("1}");
    stack.adapter->onReadable();
  }));
  EXPECT_EQ(got.get(), (std::vector<std::string>{R"({"a":1})"}));
  ASSERT_TRUE(worker.run([&] { stack = Stack(); }));
}

TEST(JSON2TransportLayerAdapter, TextsWaitForTheReceiverAndStayQueuedAfterReset)
{
  QueueThread worker;
  Received first;
  Received second;
  Stack stack;
  ASSERT_TRUE(worker.run([&] {
    stack = makeStack();
    stack.bottom->push("[1][2]");
    stack.adapter->onReadable();
  }));
  EXPECT_FALSE(stack.adapter->hasSubscriber());
  stack.adapter->registerReceiver(first.receiver());
  EXPECT_TRUE(stack.adapter->hasSubscriber());
  ASSERT_TRUE(worker.run([] {}));
  EXPECT_EQ(first.get(), (std::vector<std::string>{"[1]", "[2]"}));

  stack.adapter->resetReceiver();
  EXPECT_FALSE(stack.adapter->hasSubscriber());
  ASSERT_TRUE(worker.run([&] {
    stack.bottom->push("[3]");
    stack.adapter->onReadable();
  }));
  EXPECT_EQ(first.get().size(), 2u);
  stack.adapter->registerReceiver(second.receiver());
  ASSERT_TRUE(worker.run([] {}));
  EXPECT_EQ(second.get(), (std::vector<std::string>{"[3]"}));
  ASSERT_TRUE(worker.run([&] { stack = Stack(); }));
}

TEST(JSON2TransportLayerAdapter, AReceiverThatResetsItselfLeavesTheRestOfTheBatchQueued)
{
  QueueThread worker;
  Received later;
  std::vector<std::string> seen;
  Stack stack;
  ASSERT_TRUE(worker.run([&] {
    stack = makeStack();
    stack.adapter->registerReceiver([&](hx::ErrorID, Adapter::Text text) {
      seen.push_back(*text);
      stack.adapter->resetReceiver();
    });
  }));
  ASSERT_TRUE(worker.run([&] {
    stack.bottom->push("[1][2][3]");
    stack.adapter->onReadable();
  }));
  EXPECT_EQ(seen, (std::vector<std::string>{"[1]"}));
  stack.adapter->registerReceiver(later.receiver());
  ASSERT_TRUE(worker.run([] {}));
  EXPECT_EQ(later.get(), (std::vector<std::string>{"[2]", "[3]"}));
  ASSERT_TRUE(worker.run([&] { stack = Stack(); }));
}

TEST(JSON2TransportLayerAdapter, WritesTheTextUnchangedOnceAndClosesOnce)
{
  QueueThread worker;
  Received got;
  Stack stack;
  ASSERT_TRUE(worker.run([&] {
    stack = makeStack();
    stack.adapter->registerReceiver(got.receiver());
  }));
  // From another thread: moved to the worker.
  stack.adapter->writeJson(boost::make_shared<std::string>("{\"m\":1}\n"));
  ASSERT_TRUE(worker.run([&] {
    EXPECT_EQ(stack.bottom->written, (std::vector<std::string>{"{\"m\":1}\n"}));
    stack.adapter->onClose(hx::sl_ConnectionClosed);
  }));
  EXPECT_EQ(got.get(), (std::vector<std::string>{"close:" + std::to_string(hx::sl_ConnectionClosed) + ":null"}));
  ASSERT_TRUE(worker.run([&] { stack = Stack(); }));
}

TEST(JSON2TransportLayerAdapter, CloseHoldsTheAdapterUntilTheStackHasClosed)
{
  QueueThread worker;
  std::atomic<bool> destroyed{false};
  Stack stack;
  FakeBottom* bottom = nullptr;
  ASSERT_TRUE(worker.run([&] {
    stack = makeStack(&destroyed);
    bottom = stack.bottom;
  }));
  stack.adapter->close(hx::sl_DisconnectByUser);
  Adapter* adapter = stack.adapter.get();
  stack = Stack();
  ASSERT_TRUE(worker.run([&] { EXPECT_EQ(bottom->closedWith, (std::vector<hx::ErrorID>{hx::sl_DisconnectByUser})); }));
  EXPECT_FALSE(destroyed.load());
  ASSERT_TRUE(worker.run([&] {
    bottom->current = sl::CLOSED;
    adapter->onClose(hx::sl_DisconnectByUser);
  }));
  ASSERT_TRUE(worker.run([] {}));
  EXPECT_TRUE(destroyed.load());
}

TEST(JSON2TransportLayerAdapter, CloseOnAClosedStackHoldsNothing)
{
  QueueThread worker;
  std::atomic<bool> destroyed{false};
  Stack stack;
  ASSERT_TRUE(worker.run([&] {
    stack = makeStack(&destroyed);
    stack.bottom->current = sl::CLOSED;
    stack.adapter->close(hx::sl_DisconnectByUser);
    stack = Stack();
  }));
  EXPECT_TRUE(destroyed.load());
}

TEST(JSON2TransportLayerAdapter, NestingPastTheDepthBoundClosesTheStackAtItsOpeningByte)
{
  QueueThread worker;
  constexpr std::size_t cDepth = Adapter::cMaxDepth;
  static_assert(cDepth >= 256, "honest texts nest a few dozen levels");
  const auto nested = [](std::size_t levels, const std::string& inner) {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) text += i % 2 == 0 ? "[" : "{\"k\":";
    text += inner;
    for (std::size_t i = levels; i-- > 0;) text += i % 2 == 0 ? "]" : "}";
    return text;
  };
  const struct {
    const char* name;
    std::string input;
    bool refused;
  } cases[] = {
      {"objects and arrays at the bound", nested(cDepth, "1"), false},
      {"brackets inside a string at the bound", nested(cDepth, "\"[[{{\""), false},
      {"one level past the bound", nested(cDepth + 1, "1"), true},
      // What follows the refused byte is not scanned: one close, one line.
      {"endless opening brackets", std::string(cDepth * 64, '['), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Received got;
    norvale::testing::LogCapture log;
    std::vector<hx::ErrorID> closedWith;
    ASSERT_TRUE(worker.run([&] {
      Stack stack = makeStack();
      stack.adapter->registerReceiver(got.receiver());
      stack.bottom->push(c.input);
      stack.adapter->onReadable();
      closedWith = stack.bottom->closedWith;
    }));
    ASSERT_TRUE(worker.run([] {}));
    if (c.refused) {
      EXPECT_EQ(closedWith, (std::vector<hx::ErrorID>{hx::sl_DataContentError}));
      EXPECT_TRUE(got.get().empty());
      const auto lines = log.linesWith("closing a JSON channel: the nesting of a value");
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].level, hx::LogError);
    } else {
      EXPECT_TRUE(closedWith.empty());
      EXPECT_EQ(got.get(), (std::vector<std::string>{c.input}));
    }
  }
}

// The texts that were whole before the bytes that end the channel are
// delivered whether they came in the same read as those bytes or before it.
TEST(JSON2TransportLayerAdapter, TextsBeforeALimitArriveHoweverTheBytesWereRead)
{
  QueueThread worker;
  const std::string honest = "[1]{\"a\":2}";
  const struct {
    const char* name;
    std::string rest;
    const char* line;
  } cases[] = {
      {"nesting past the bound", std::string(Adapter::cMaxDepth + 1, '['), "closing a JSON channel: the nesting of a value"},
      {"an unfinished value past its bound", "[\"" + std::string(100, 'x'), "closing a JSON channel: an unfinished value"},
  };
  for (const auto& c : cases) {
    for (const bool oneRead : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (oneRead ? ", one read" : ", two reads"));
      Received got;
      norvale::testing::LogCapture log;
      std::vector<hx::ErrorID> closedWith;
      ASSERT_TRUE(worker.run([&] {
        Stack stack = makeStack();
        stack.adapter->setLimits(64, Adapter::cMaxQueuedBytes);
        stack.adapter->registerReceiver(got.receiver());
        if (oneRead) {
          stack.bottom->push(honest + c.rest);
        } else {
          stack.bottom->push(honest);
          stack.adapter->onReadable();
          stack.bottom->push(c.rest);
        }
        stack.adapter->onReadable();
        closedWith = stack.bottom->closedWith;
      }));
      ASSERT_TRUE(worker.run([] {}));
      EXPECT_EQ(got.get(), (std::vector<std::string>{"[1]", "{\"a\":2}"}));
      EXPECT_EQ(closedWith, (std::vector<hx::ErrorID>{hx::sl_DataContentError}));
      EXPECT_EQ(log.linesWith(c.line).size(), 1u);
    }
  }
}

TEST(JSON2TransportLayerAdapter, TellsSinceWhenTheOpenValueHasBeenUnfinished)
{
  QueueThread worker;
  Stack stack;
  const auto read = [&](const std::string& bytes) {
    std::uint64_t since = 0;
    EXPECT_TRUE(worker.run([&] {
      stack.bottom->push(bytes);
      stack.adapter->onReadable();
      since = stack.adapter->unfinishedSinceMs();
    }));
    return since;
  };
  // Each step begins on a later millisecond than the one before.
  const auto nextMs = [](std::uint64_t after) {
    EXPECT_TRUE(sl::testing::waitFor([&] { return hx::time::time_ms() > after; }));
    return hx::time::time_ms();
  };
  ASSERT_TRUE(worker.run([&] { stack = makeStack(); }));
  EXPECT_EQ(stack.adapter->unfinishedSinceMs(), Adapter::cNoValueOpen);
  EXPECT_EQ(read("\n 12 true "), Adapter::cNoValueOpen) << "bytes outside a value";

  const std::uint64_t opened = nextMs(0);
  const std::uint64_t begun = read(R"({"a":)");
  EXPECT_GE(begun, opened);
  nextMs(begun);
  EXPECT_EQ(read(R"("x",)"), begun) << "more of the same value, a read later";
  EXPECT_EQ(read("1}"), Adapter::cNoValueOpen) << "the value completed";

  const std::uint64_t first = read("[\"");
  ASSERT_NE(first, Adapter::cNoValueOpen);
  const std::uint64_t afterCut = nextMs(first);
  EXPECT_GE(read("\"][1]{"), afterCut) << "a new value begun behind a cut";
  ASSERT_TRUE(worker.run([&] { stack = Stack(); }));
}

TEST(JSON2TransportLayerAdapter, AtACapTheStackClosesWithDataContentError)
{
  QueueThread worker;
  static_assert(Adapter::cMaxUnfinishedBytes >= 16u << 20 && Adapter::cMaxQueuedBytes >= 16u << 20);
  constexpr std::size_t cLimit = 64 * 1024;
  const struct {
    const char* name;
    bool receiver;
    std::string chunk;
    std::size_t chunks;
  } cases[] = {
      {"unfinished value", true, "{" + std::string(4096, 'a'), cLimit / 4096 + 2},
      {"queue without receiver", false, "[\"" + std::string(4092, 'b') + "\"]", cLimit / 4096 + 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Received got;
    ASSERT_TRUE(worker.run([&] {
      Stack stack = makeStack();
      stack.adapter->setLimits(cLimit, cLimit);
      if (c.receiver) stack.adapter->registerReceiver(got.receiver());
      std::size_t pushed = 0;
      for (; pushed < c.chunks && stack.bottom->closedWith.empty(); ++pushed) {
        stack.bottom->push(c.chunk);
        stack.adapter->onReadable();
      }
      EXPECT_EQ(stack.bottom->closedWith, (std::vector<hx::ErrorID>{hx::sl_DataContentError}));
      // It closed on the first chunk that passed the limit, not before.
      EXPECT_EQ(pushed, cLimit / c.chunk.size() + 1);
      // Nothing more is taken in.
      stack.bottom->push("[1]");
      stack.adapter->onReadable();
    }));
    ASSERT_TRUE(worker.run([] {}));
    EXPECT_TRUE(got.get().empty());
  }
}

}  // namespace
