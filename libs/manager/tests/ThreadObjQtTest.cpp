// The Qt main thread as a thread object: posts from other threads are worked
// off inside the Qt event loop.
#include "support/ThreadSupport.h"
#include "threading/Post.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace hx::testsupport;

class MainQueue : public QObject {
  Q_OBJECT
public Q_SLOTS:
  void triggerExecuteQueue() { hx::threading::SleepEx(0); }
};

TEST(ThreadObjQt, PostsToTheMainThreadRunInItsEventLoopInOrder)
{
  int argc = 1;
  char name[] = "manager_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  MainQueue queue;
  hx::threading::ThreadObj main("main", false, true);
  main.AssignCurrentThread();
  main.assignQtCore(&queue);

  constexpr int kCalls = 200;
  std::vector<int> order;  // main thread only
  std::atomic<bool> allOnMain{true};
  const pthread_t mainId = pthread_self();
  std::thread poster([&] {
    for (int i = 0; i < kCalls; ++i) {
      ASSERT_TRUE(hx::threading::post2thread(main.getHandle(), makeCall([&, i] {
        if (!pthread_equal(pthread_self(), mainId)) allOnMain = false;
        order.push_back(i);
        if (i == kCalls - 1) QCoreApplication::quit();
      })));
    }
  });
  QTimer::singleShot(static_cast<int>(cLimitMs), &app, &QCoreApplication::quit);  // never wait for ever
  app.exec();
  poster.join();

  main.assignQtCore(nullptr);
  main.EndForAssignedThread();
  ASSERT_EQ(order.size(), static_cast<size_t>(kCalls));
  for (int i = 0; i < kCalls; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
  EXPECT_TRUE(allOnMain);
}

}  // namespace

#include "ThreadObjQtTest.moc"
