#pragma once
// The relay layers of the window tree under test: a store whose manager and
// node are the relay layers under the tests' thin recording top layers (the
// contents are their real chains), a content that notes the relay's calls
// into it, the change collection of a manager made by hand for the node's
// tests, and the driven process clock and layer timer with which the
// manager's tests tick its two 64 ms timers.
#include "WindowTreeTesting.h"

#include "applicationsharing/ChangeCollector.h"
#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/SharedClientControl.h"
#include "applicationsharing/WindowManagerProxy.h"
#include "applicationsharing/WindowNodeProxy.h"
#include "support/RpcServerTesting.h"
#include "support/ThreadSupport.h"
#include "support/TimerSupport.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace service::testing {

template <class Store>
struct RelayStoreOf {
  using WindowManagerType = TestManagerTop<WindowManagerProxy<Store>>;
  using WindowNodeType = TestNodeTop<WindowNodeProxy<Store>>;
  using WindowEmfContentType = WindowEmfContentRecording<WindowEmfContentPainting<WindowEmfContentProxy<Store>>>;
  using WindowBmpContentType = WindowBmpContentRecording<WindowBmpContentPainting<WindowBmpContentProxy<Store>>>;
};

struct RelayTestStore : RelayStoreOf<RelayTestStore> {};

using RelayManager = RelayTestStore::WindowManagerType;
using RelayNode = RelayTestStore::WindowNodeType;
using RelayBmpContent = RelayTestStore::WindowBmpContentType;

// A relay node with the id, z-level, region and show state the passes read.
inline SmartPtr<RelayNode> relayNode(unsigned int id, const hx::Region& region = hx::Region(hx::Rect(0, 0, 100, 100)),
                                     SHOW_STATE state = SHOW_CONTENT, int zLevel = 0)
{
  SmartPtr<RelayNode> node(new RelayNode());
  node->m_properties.mWindowId = id;
  node->m_properties.mZLevel = zLevel;
  node->m_properties.m_windowRegion = region;
  node->m_properties.m_showState = state;
  return node;
}

// The relay's calls into a content, noted into a list the test shares
// between several contents ("<name> broadcast", "<name> region", ...).
class NotingContent : public WindowContentRMI {
public:
  struct Log {
    void note(const std::string& entry)
    {
      std::lock_guard<std::mutex> hold(lock);
      entries.push_back(entry);
    }
    std::vector<std::string> take()
    {
      std::lock_guard<std::mutex> hold(lock);
      std::vector<std::string> taken;
      taken.swap(entries);
      return taken;
    }
    std::mutex lock;
    std::vector<std::string> entries;
  };

  NotingContent(std::string name, Log& log) : mName(std::move(name)), mLog(log) {}

  hx::ErrorID HasServerAbilities() const override { return hx::NoError; }
  void ConnectServerEvents(const ExportInterface& node, const SmartPtr<SharedClientControl>& control) override
  {
    linked.ConnectEvents(node);
    this->control = control;
    mLog.note(mName + " connect");
  }
  void UpdateServerRegion(const hx::Point& position, const hx::Region& window, hx::Rectlist& covered,
                          const hx::Region& /*screen*/, unsigned int /*fillColor*/,
                          const applicationsharing::ColorFilterUrpAdapter& /*filter*/, bool visible) override
  {
    lastPosition = position;
    lastWindow = window;
    lastCovered = covered.size();
    lastVisible = visible;
    mLog.note(mName + " region");
  }
  bool BroadcastDelta(hx::StatBitArray added, hx::StatBitArray* left, hx::StatBitArray removed) override
  {
    lastAdded = added.sumSetPositions();
    lastRemoved = removed.sumSetPositions();
    lastLeft = 0;
    if (left != nullptr)
      for (int g = 0; g < SharedClientControl::cSpeedGroups; ++g) lastLeft += left[g].sumSetPositions();
    mLog.note(mName + " broadcast");
    return answer;
  }

  ExportInterface linked;
  SmartPtr<SharedClientControl> control;
  hx::Point lastPosition;
  hx::Region lastWindow;
  std::size_t lastCovered = 0;
  bool lastVisible = false;
  unsigned lastAdded = 0;
  unsigned lastRemoved = 0;
  unsigned lastLeft = 0;
  bool answer = true;

private:
  std::string mName;
  Log& mLog;
};

// A manager's change collection made by hand: a collector, its token and a
// root interface that exports, as the relay manager keeps them.
struct HandMadeRoot {
  HandMadeRoot() : token(new ExportInterface::IsValid), root(&collector, token), control(new SharedClientControl)
  {
    root.setExporting(true);
  }
  ExportInterface::ChangeCollector collector;
  SmartPtr<ExportInterface::IsValid> token;
  ExportInterface root;
  SmartPtr<SharedClientControl> control;
};

// The driven process clock and layer timer. Made first in a test (before
// any RPC server), so the timer is the process's layer timer and the test's
// thread its timer thread. Every tick moves the clock by the tick's 16 ms.
class DrivenTicks {
public:
  static constexpr unsigned cTickMs = 16;
  static constexpr unsigned cTicksPerPeriod = 4;

  void tick(unsigned n = 1)
  {
    for (unsigned i = 0; i < n; ++i) {
      clock.advanceMs(cTickMs);
      timer.serveTick();
    }
  }
  // One 64 ms period of both relay timers.
  void period(unsigned n = 1) { tick(n * cTicksPerPeriod); }
  // Runs `work` on another thread while this one keeps ticking at the
  // frozen clock, so that timers killed from other threads (managers and
  // servers that end) are confirmed at once; goes on ticking until `until`,
  // asked on this thread, holds as well. False when that took longer than
  // the tests' limit.
  bool whileTicking(const std::function<void()>& work, const std::function<bool()>& until = [] { return true; })
  {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work();
      done = true;
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(hx::testsupport::cLimitMs);
    bool inTime = true;
    while (!done || !until()) {
      if (std::chrono::steady_clock::now() > end) {
        inTime = false;
        if (done) break;
      }
      timer.serveTick();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    return inTime;
  }

  sl::testing::DrivenWallClock clock;
  hx::testsupport::DrivenLayerTimer timer{cTickMs};
};

// A relay manager "urpWndMngr" on an RPC server with a work thread of its
// own, under the driven ticks. The ticks come from the test's thread and the
// manager's timers post to the server's thread; periods() waits for what
// they posted. The manager and the server end while the test's thread keeps
// ticking, so their timers go at once.
class ManagerRig {
public:
  ManagerRig() : server(std::make_unique<sl::testing::ServerOnThread>("relay", true))
  {
    on([this] {
      manager = SmartPtr<RelayManager>(new RelayManager(std::string("urpWndMngr")));
      manager->setWorkBehaviour(sl::IS_SERVER);
      (*server)->assignObject(manager.get());
    });
  }
  ~ManagerRig() { end(); }
  ManagerRig(const ManagerRig&) = delete;
  ManagerRig& operator=(const ManagerRig&) = delete;

  void end()
  {
    if (!server) return;
    ticks.whileTicking([this] {
      dropManager();
      server.reset();
    });
  }
  void dropManager()
  {
    on([this] {
      if (!manager) return;
      (*server)->removeObject(manager.get());
      manager.reset();
    });
  }
  template <class F>
  bool on(F&& fn)
  {
    return hx::testsupport::runOn(server->thread(), std::forward<F>(fn));
  }
  void periods(unsigned n = 1)
  {
    for (unsigned i = 0; i < n; ++i) {
      ticks.period();
      on([] {});
    }
  }
  // Periods until the next membership flush has run (the measurement count
  // a multiple of 8 again).
  void untilMembershipFlush()
  {
    std::uint32_t count = 0;
    on([&] { count = manager->measurementCount(); });
    const std::uint32_t target = (count / RelayManager::cMembershipPeriod + 1) * RelayManager::cMembershipPeriod;
    for (int guard = 0; count < target && guard < 64; ++guard) {
      periods();
      on([&] { count = manager->measurementCount(); });
    }
  }

  DrivenTicks ticks;
  std::unique_ptr<sl::testing::ServerOnThread> server;
  SmartPtr<RelayManager> manager;
};

}  // namespace service::testing
