#pragma once
// The painting manager under a real application object on the offscreen
// platform: the layer timer is driven tick by tick from a thread of its own
// (the timer thread, never the main thread), and the test's thread, the
// main thread, works off the main queue where the flush arrives. Killing a
// timer waits for the timer thread, so ends and deselections run while the
// timer thread ticks freely.
#include "PaintTreeTesting.h"

#include "remoteAccess/support/GuiApplication.h"
#include "support/EventLoopWaits.h"
#include "support/TimerSupport.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

#include <pthread.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace service::testing {

class TimerThread {
public:
  TimerThread() : mThread([this] { run(); })
  {
    std::unique_lock<std::mutex> hold(mLock);
    mChanged.wait(hold, [this] { return mReady; });
  }
  ~TimerThread()
  {
    {
      std::lock_guard<std::mutex> hold(mLock);
      mStop = true;
    }
    mChanged.notify_all();
    mThread.join();
  }
  TimerThread(const TimerThread&) = delete;
  TimerThread& operator=(const TimerThread&) = delete;

  // n ticks on the timer thread; returns when they have run.
  void tick(unsigned n)
  {
    std::unique_lock<std::mutex> hold(mLock);
    mWanted += n;
    mChanged.notify_all();
    mChanged.wait(hold, [this] { return mWanted == 0; });
  }
  // Runs work on this thread while the timer thread ticks on its own.
  void freely(const std::function<void()>& work)
  {
    {
      std::lock_guard<std::mutex> hold(mLock);
      mFree = true;
    }
    mChanged.notify_all();
    work();
    std::lock_guard<std::mutex> hold(mLock);
    mFree = false;
  }

private:
  void run()
  {
    auto timer = std::make_unique<hx::testsupport::DrivenLayerTimer>(16);
    std::unique_lock<std::mutex> hold(mLock);
    mReady = true;
    mChanged.notify_all();
    for (;;) {
      mChanged.wait_for(hold, std::chrono::milliseconds(1),
                        [this] { return mStop || mWanted != 0 || mFree; });
      if (mStop) break;
      if (mWanted == 0 && !mFree) continue;
      hold.unlock();
      timer->serveTick();
      hold.lock();
      if (mWanted != 0 && --mWanted == 0) mChanged.notify_all();
    }
    // Whatever is still registered goes with the timer, on its own thread.
    hold.unlock();
    timer.reset();
  }

  std::mutex mLock;
  std::condition_variable mChanged;
  unsigned mWanted = 0;
  bool mFree = false;
  bool mStop = false;
  bool mReady = false;
  std::thread mThread;
};

// What the manager announced, and on which thread.
struct PaintReceiver : hx::delegate::CallBack {
  void region(const SmartPtr<hx::Region>& r)
  {
    regions.push_back(r ? *r : hx::Region());
    onMainThread = onMainThread && pthread_equal(pthread_self(), mainThread);
  }
  void bitmap(const SmartPtr<hx::Bitmap>& image, const hx::Rect& rect)
  {
    replaced.push_back(rect);
    images.push_back(image);
  }
  pthread_t mainThread = pthread_self();
  bool onMainThread = true;
  std::vector<hx::Region> regions;
  std::vector<hx::Rect> replaced;
  std::vector<SmartPtr<hx::Bitmap>> images;
};

class PaintManagerTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    app = makeGuiApplication("service_layer_tests");
    timer = std::make_unique<TimerThread>();
    manager = SmartPtr<PaintManager>(new PaintManager(std::string("urpWndMngr")));
    listen();
    manager->GetReplaceBitmapEvent().connect(&receiver, &PaintReceiver::bitmap);
  }
  void TearDown() override
  {
    if (manager) end();
    timer.reset();
    app.reset();
  }

  void listen() { manager->GetInvalidRegionEvent().connect(&receiver, &PaintReceiver::region); }
  void end()
  {
    timer->freely([this] {
      manager.reset();
      drain();
    });
  }
  // Works off the main queue until no flush waits there.
  void drain()
  {
    spinUntil([this] { return !manager || manager->flushPending()->getTicks() == 0; }, 5000);
    QCoreApplication::processEvents();
  }
  // One flush period (three ticks), then what it posted.
  void flush()
  {
    timer->tick(3);
    drain();
  }
  SmartPtr<PaintNode> addDesktop(const std::string& name, const hx::Rect& box, std::uint32_t number,
                                 bool fromPicture = false)
  {
    SmartPtr<PaintNode> node = paintNode(100, box, 0);
    SmartPtr<PaintNode> passed = node;
    manager->OnAddDesktopEvent(name, passed, fromPicture, number);
    return node;
  }
  void select(const std::string& name) { manager->OnSelectDesktopEvent(name); }
  // Desktop "A", selected, with one red window.
  SmartPtr<PaintNode> oneWindow(const hx::Rect& desktopBox, const hx::Rect& windowBox)
  {
    SmartPtr<PaintNode> desktop = addDesktop("A", desktopBox, 0);
    SmartPtr<PaintNode> window = paintNode(2, windowBox, 0xFF0000);
    addChild(desktop, window);
    select("A");
    return window;
  }
  static void addChild(const SmartPtr<PaintNode>& parent, const SmartPtr<PaintNode>& child)
  {
    SmartPtr<PaintNode> passed = child;
    parent->OnAddChildEvent(passed);
  }

  std::shared_ptr<void> app;
  PaintReceiver receiver;
  std::unique_ptr<TimerThread> timer;
  SmartPtr<PaintManager> manager;
};

}  // namespace service::testing
