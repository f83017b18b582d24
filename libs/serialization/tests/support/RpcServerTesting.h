#pragma once
// Helpers of the RPC server tests: a peer multiplexer that records what a
// server sends it and writes hand-made XML bodies into it, a server on a
// work thread of its own that ends with the test, the wall clock under
// time_ms moved in steps under a second, and polling with a limit.
#include "presentation/RPC_Server.h"
#include "presentation/SerialScatterGather.h"
#include "support/ThreadSupport.h"
#include "threading/CountableEvent.h"
#include "threading/ThreadInfo.h"
#include "time/Clock.h"
#include "time/LayerTimer.h"
#include "transport/SourceSinkConnector.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sl::testing {

// True once `done` holds, polling up to the tests' limit.
inline bool eventually(const std::function<bool()>& done, unsigned ms = hx::testsupport::cLimitMs)
{
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline std::string textOf(const hx::mem::MemoryAtomList& list)
{
  std::string bytes;
  hx::mem::MemoryAtomList view;
  list.peek(view);
  view.read(bytes, view.size());
  return bytes;
}

// A peer of a server: every package it receives is kept as its XML text
// together with the channel id it carries.
class CapturePeer : public SourceSinkConnector {
public:
  struct Package {
    std::string xml;
    int channel;
    int priority;
  };

  explicit CapturePeer(ConnectorBehaviour behaviour = CB_TRANSPORT_CHANNEL, const std::string& name = "peer")
      : SourceSinkConnector(ChannelAttributes{behaviour, name, SmartPtr<hx::threading::ThreadInfo>()})
  {
  }
  ~CapturePeer() override { hx::delegate::CallBack::disconnect_all(); }

  unsigned int getPendingBytes(PriorityLevel) const override { return 0; }
  void logProfile(PriorityLevel) override {}
  void onAddedConnector(int) override {}
  void onRemovedConnector(int, const std::string&) override {}
  void onWriteEvent(SmartPtr<SerialScatterGather>& message) override
  {
    std::lock_guard<std::mutex> hold(mLock);
    mPackages.push_back({textOf(message->mXml), message->mChannelId, static_cast<int>(message->mPriorityLevel)});
  }

  // Writes the body into the multiplexer with channel id `target`.
  int inject(const std::string& xml, int target)
  {
    SmartPtr<SerialScatterGather> package(new SerialScatterGather());
    package->mXml.write(xml);
    package->mChannelId = getId();
    return (*getWriteEvent())(AddressLabel(target), package, gEmptyEvent);
  }

  std::vector<Package> packages() const
  {
    std::lock_guard<std::mutex> hold(mLock);
    return mPackages;
  }
  // The packages whose text contains `part`.
  std::vector<Package> with(const std::string& part) const
  {
    std::vector<Package> found;
    for (const Package& p : packages())
      if (p.xml.find(part) != std::string::npos) found.push_back(p);
    return found;
  }
  void clear()
  {
    std::lock_guard<std::mutex> hold(mLock);
    mPackages.clear();
  }

private:
  mutable std::mutex mLock;
  std::vector<Package> mPackages;
};

// Joins two multiplexers and waits until both see each other.
inline bool join(SourceSinkConnector& a, SourceSinkConnector& b)
{
  SourceSinkConnector::connect(a, b);
  return eventually([&] { return a.getNumberConnections() > 0 && b.getNumberConnections() > 0; });
}

// A server on a registered work thread of its own; destroyed (and its
// thread finished) with the object.
class ServerOnThread {
public:
  explicit ServerOnThread(const std::string& name, bool isRoot = false, bool sendPings = false,
                          const SmartPtr<TypeRepository>& types = SmartPtr<TypeRepository>())
      : mThread(name + "-work")
  {
    mServer = RPC_Server::Create(name, isRoot, sendPings, false, types,
                                 ChannelAttributes{CB_RPC_SERVER, RPC_Server::cChannelName, mThread.thread.getHandle()});
  }
  ~ServerOnThread() { destroy(); }
  ServerOnThread(const ServerOnThread&) = delete;
  ServerOnThread& operator=(const ServerOnThread&) = delete;

  void destroy()
  {
    if (mServer == nullptr) return;
    SmartPtr<hx::threading::CountableEvent> done(new hx::threading::CountableEvent(5));
    RPC_Server::Destroy(mServer, done);
    eventually([&] { return done->getTicks() == 0; });
    mServer = nullptr;
  }
  RPC_Server* operator->() const { return mServer; }
  RPC_Server* get() const { return mServer; }
  hx::threading::ThreadObj& thread() { return mThread.thread; }

private:
  hx::testsupport::RunningThread mThread;
  RPC_Server* mServer = nullptr;
};

// The wall clock under time_ms, moved by the test; each step stays under a
// second, so the clock takes every step. It starts a while past the
// process clock's zero: in a fresh process time_ms is a few ms at most,
// and a due time "5 ms ago" would wrap around to the far future.
class DrivenWallClock {
public:
  static constexpr std::int64_t cHistoryMs = 10'000;

  DrivenWallClock()
  {
    now().store(4'000'000'000'000);
    hx::time::setWallClock(&read);
    hx::time::time_ms();
    advanceMs(cHistoryMs);
  }
  ~DrivenWallClock() { hx::time::setWallClock(nullptr); }
  DrivenWallClock(const DrivenWallClock&) = delete;
  DrivenWallClock& operator=(const DrivenWallClock&) = delete;
  void advanceMs(std::int64_t ms)
  {
    for (; ms > 0; ms -= 400) {
      now() += (ms < 400 ? ms : 400) * 1000;
      hx::time::time_ms();
    }
  }

private:
  static std::atomic<std::int64_t>& now()
  {
    static std::atomic<std::int64_t> value{0};
    return value;
  }
  static std::int64_t read() { return now().load(); }
};

// A message of these commands as a peer writes it.
inline std::string messageBody(const std::string& commands) { return "<Msg>" + commands + "</Msg>"; }

// Drops the layer-timer singleton when it is the dynamic one (a real timer
// thread that servers of earlier tests started and that stays): a driven
// timer made then would be an ordinary object no server finds. True when no
// singleton is left, so that the next timer made becomes it.
inline bool dropTimerThread()
{
  if (hx::time::LayerTimer::IsDynamicSingleton()) hx::time::LayerTimer::ReleaseSingleton();
  return hx::time::LayerTimer::GetSingletonPtr() == nullptr;
}

}  // namespace sl::testing
