// The chat pane follows a live chat by appending: one more posting in a
// pane that already shows 100, 1,000 or 5,000 postings should cost about
// what Qt's own QTextBrowser::append of the same HTML costs, whatever the
// pane holds. Beside it the unread counter's scan (updateModel) of a chat of
// 1,000 and 10,000 postings after one more arrived. The counters report the
// memory per posting group (heap grown while the pane was filled, divided
// by its groups).
#include "support/ChatWorld.h"

#include "presentation/UI/ChatCounter.h"
#include "presentation/UI/ChatTimer.h"
#include "presentation/UI/SingleChatView.h"
#include "private/TiremApplication.h"

#include <QTextBrowser>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <malloc.h>

namespace {

using application::dm::DateTime;
using application::testing::ChatWorld;

hx::TiremApplication& app()
{
  static hx::TiremApplication* instance = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new hx::TiremApplication("bench_ChatPaneAppend");
  }();
  return *instance;
}

// The heap's bytes in use: the resident size moves by whole pages and
// falls when the allocator hands memory back, so it cannot be divided by a
// few thousand groups.
long heapBytes()
{
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long>(info.uordblks + info.hblkhd);
}

constexpr std::int64_t cStart = 1797498000;

// Postings alternate between the two authors, so each one is a group.
SmartPtr<application::dm::Posting> nth(ChatWorld& w, long i)
{
  const application::dm::User& who = i % 2 ? static_cast<const application::dm::User&>(*w.supporter)
                                            : static_cast<const application::dm::User&>(*w.customer);
  return ChatWorld::posting(who, DateTime(cStart + i * 61, 0), "Posting Nummer " + std::to_string(i) + " :-)");
}

void BM_PaneAppendsOneMore(benchmark::State& state)
{
  app();
  ChatTimer::setReadTimeMs(60 * 60 * 1000);
  ChatWorld w;
  const long shown = state.range(0);
  for (long i = 0; i < shown; ++i) w.model->chat->add(nth(w, i));
  const long before = heapBytes();
  auto view = std::make_unique<SingleChatView>();
  view->bindDataForClientWithInput(*w.repository,
                                   SmartPtr<application::dm::InquiryRdModelProjection>(w.model.get()),
                                   SmartPtr<application::dm::User>(w.customer.get()));
  state.counters["bytes_per_group"] = static_cast<double>(heapBytes() - before) / static_cast<double>(shown);
  long next = shown;
  for (auto _ : state) {
    w.model->chat->add(nth(w, next++));
    w.model->chatChanged();
  }
  view.reset();
}
BENCHMARK(BM_PaneAppendsOneMore)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The yardstick: Qt's own append of one posting's HTML.
void BM_TextBrowserAppend(benchmark::State& state)
{
  app();
  ChatWorld w;
  QTextBrowser browser;
  const long shown = state.range(0);
  for (long i = 0; i < shown; ++i) browser.append(QString::fromStdString(nth(w, i)->text));
  long next = shown;
  for (auto _ : state) browser.append(QStringLiteral("<font color=#4f4e52>Posting Nummer %1 <img src=\":/emoticon/emoticon_grin.png\"/></font>").arg(next++));
}
BENCHMARK(BM_TextBrowserAppend)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_CounterScan(benchmark::State& state)
{
  app();
  ChatWorld w;
  w.rpc->serverTime = DateTime(cStart - 1, 0);
  SmartPtr<application::testing::MemoryChat> chat(new application::testing::MemoryChat);
  const long size = state.range(0);
  for (long i = 0; i < size; ++i) chat->add(nth(w, i));
  const auto counter = ChatCounter::create(*w.repository, SmartPtr<application::dm::Chat>(chat.get()),
                                           SmartPtr<application::dm::User>(w.customer.get()));
  counter->updateModel();
  long next = size;
  for (auto _ : state) {
    chat->add(nth(w, next++));
    counter->updateModel();
  }
  benchmark::DoNotOptimize(counter->size());
}
BENCHMARK(BM_CounterScan)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
