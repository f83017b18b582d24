// The window tree's relay: one flush of the manager over a desktop of 200
// windows with 8 subscribers (all in speed group 0, as the program keeps
// them), one window's bitmap content owing its whole full-HD UI picture to
// them, without and with a geometry pass; against that content's own
// BroadcastDelta with the same subscribers alone. And an idle tick of both
// relay timers, posted to the manager's thread where nothing is due,
// against an empty call posted to the same thread.
// The content before Qt: Qt's keyword macros would rewrite its signals.
#include "applicationsharing/BmpRelayTesting.h"
#include "ScreenFrames.h"

#include "applicationsharing/WindowTypeStoreInstances.h"
#include "support/ThreadSupport.h"
#include "support/TimerSupport.h"
#include "time/Clock.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using service::testing::BmpContent;
using service::testing::Bookkeeping;
using service::testing::TileSender;
using Store = service::WindowTypeStore4Proxy;
using Manager = Store::WindowManagerType;
using Node = Store::WindowNodeType;

constexpr int kW = benchframes::kWidth, kH = benchframes::kHeight;
constexpr int kSubscribers = 8;
constexpr int kWindows = 200;

// The one timer of the process; nothing ticks it in the flush benchmarks.
hx::testsupport::DrivenLayerTimer& layerTimer()
{
  static hx::testsupport::DrivenLayerTimer timer(16);
  return timer;
}

SmartPtr<Node> window(unsigned int id, int zLevel, const hx::Rect& shape, const hx::Point& position)
{
  SmartPtr<Node> node(new Node());
  node->m_properties.mWindowId = id;
  node->m_properties.mZLevel = zLevel;
  node->m_properties.m_windowRegion = hx::Region(shape);
  node->m_properties.m_position = position;
  node->m_properties.m_showState = service::SHOW_CONTENT;
  return node;
}

// The manager of the relay-only store on this thread, its desktop of 200
// windows of which the front one shows the content, and 8 subscribers
// added by a first flush.
struct TreeRelay {
  TreeRelay()
  {
    layerTimer();
    manager = new Manager();
    SmartPtr<Node> root = window(1, 0, hx::Rect(0, 0, kW, kH), hx::Point(0, 0));
    SmartPtr<Node> front = window(2, -1, hx::Rect(0, 0, kW, kH), hx::Point(0, 0));
    SmartPtr<service::WindowContentRMI> held(content.get());
    front->OnSetContentEvent(held);
    root->OnAddChildEvent(front);
    for (int i = 1; i < kWindows; ++i) {
      SmartPtr<Node> other = window(unsigned(i + 2), i, hx::Rect(0, 0, 200, 100),
                                    hx::Point((i * 37) % (kW - 200), (i * 23) % (kH - 100)));
      root->OnAddChildEvent(other);
    }
    manager->OnAddDesktopEvent("main", root, false, 0);
    manager->OnSelectDesktopEvent("main");
    for (int c = 0; c < kSubscribers; ++c) manager->onSubscriberConnected(c);
    flush();
    service::testing::feed(*content, sender.encode(benchframes::frame(benchframes::Ui), hx::Rect(0, 0, kW, kH)));
  }
  void flush() { manager->onLayerTimer(hx::time::time_qs()); }

  SmartPtr<BmpContent> content{new BmpContent()};
  SmartPtr<Manager> manager;
  TileSender sender;
};

// The same content and subscribers without a tree.
struct ContentAlone {
  ContentAlone() : books(*content, 64)
  {
    for (int i = 0; i < kSubscribers; ++i) books.add(i, 0);
    books.place(hx::Rect(0, 0, kW, kH));
    service::testing::feed(*content, sender.encode(benchframes::frame(benchframes::Ui), hx::Rect(0, 0, kW, kH)));
  }
  SmartPtr<BmpContent> content{new BmpContent()};
  Bookkeeping books;
  TileSender sender;
};

void BM_TreeFlush(benchmark::State& state)
{
  const bool geometry = state.range(0) != 0;
  TreeRelay relay;
  for (auto _ : state) {
    state.PauseTiming();
    service::testing::oweWholePicture(*relay.content, *relay.manager->clientControl());
    relay.manager->collector().AddContentChange();
    if (geometry) relay.manager->rootExport().RequestRegionUpdate();
    state.ResumeTiming();
    relay.flush();
  }
}

void BM_ContentBroadcastAlone(benchmark::State& state)
{
  ContentAlone alone;
  for (auto _ : state) {
    state.PauseTiming();
    service::testing::oweWholePicture(*alone.content, *alone.books.control);
    state.ResumeTiming();
    alone.books.flush();
  }
}

// Both timers due on the tick: each posts its call to the manager's thread,
// which finds nothing to do; the wait is for that thread's queue to run dry.
void BM_IdleTick(benchmark::State& state)
{
  hx::testsupport::DrivenLayerTimer& timer = layerTimer();
  hx::testsupport::RunningThread owner("relay owner");
  SmartPtr<Manager> manager;
  hx::testsupport::runOn(owner.thread, [&] { manager = new Manager(); });
  timer.ticks(8);
  hx::testsupport::runOn(owner.thread, [] {});
  for (auto _ : state) {
    timer.ticks(4);
    hx::testsupport::runOn(owner.thread, [] {});
  }
  hx::testsupport::runOn(owner.thread, [&] { manager.reset(); });
}

void BM_EmptyPostedCall(benchmark::State& state)
{
  hx::testsupport::RunningThread owner("relay owner");
  for (auto _ : state) hx::testsupport::runOn(owner.thread, [] {});
}

BENCHMARK(BM_TreeFlush)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContentBroadcastAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyPostedCall)->Unit(benchmark::kMicrosecond);

}  // namespace
