#include "support/TransportTesting.h"
#include "transport/TransportLayer.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using sl::testing::QueueThread;

std::atomic<int> gDestroyed{0};

class CountedLayer : public sl::TransportLayer {
public:
  ~CountedLayer() override { ++gDestroyed; }
  void close(hx::ErrorID reason) override { closedWith = reason; }
  void onClose(hx::ErrorID reason) override { notifiedWith = reason; }
  hx::ErrorID closedWith = hx::NoError;
  hx::ErrorID notifiedWith = hx::NoError;
};

TEST(TransportLayer, AppendLandsBelowTheLowestLayerAndReleasingTheTopEndsTheStack)
{
  gDestroyed = 0;
  SmartPtr<CountedLayer> top(new CountedLayer);
  CountedLayer* middle = new CountedLayer;
  CountedLayer* bottom = new CountedLayer;
  top->append(SmartPtr<sl::TransportLayer>(middle));
  top->append(SmartPtr<sl::TransportLayer>(bottom));
  EXPECT_EQ(top->lower().get(), middle);
  EXPECT_EQ(middle->lower().get(), bottom);
  EXPECT_EQ(middle->upper(), top.get());
  EXPECT_EQ(bottom->upper(), middle);
  EXPECT_EQ(top->upper(), nullptr);

  // Requests travel down, notifications up, through a layer that
  // implements neither.
  sl::TransportLayer* plain = new sl::TransportLayer;
  SmartPtr<CountedLayer> head(new CountedLayer);
  head->append(SmartPtr<sl::TransportLayer>(plain));
  CountedLayer* foot = new CountedLayer;
  head->append(SmartPtr<sl::TransportLayer>(foot));
  plain->close(hx::sl_DisconnectByUser);
  EXPECT_EQ(foot->closedWith, hx::sl_DisconnectByUser);
  plain->onClose(hx::sl_ConnectionClosed);
  EXPECT_EQ(head->notifiedWith, hx::sl_ConnectionClosed);

  top.reset();
  EXPECT_EQ(gDestroyed.load(), 3);
}

TEST(TransportLayer, PostedCallsRunOnTheWorkerInOrderAndNeverAfterItEnded)
{
  SmartPtr<sl::TransportLayer> layer;
  std::vector<int> order;
  pthread_t ranOn{};
  {
    QueueThread worker;
    ASSERT_TRUE(worker.run([&] { layer = new sl::TransportLayer; }));
    for (int i = 0; i < 3; ++i) layer->post2worker([&order, &ranOn, i] {
        order.push_back(i);
        ranOn = pthread_self();
      });
    ASSERT_TRUE(worker.run([] {}));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(pthread_equal(ranOn, worker.thread().getNativeId()));
    EXPECT_FALSE(layer->withinWorkerThread());
  }
  bool ran = false;
  layer->post2worker([&ran] { ran = true; });
  EXPECT_FALSE(ran);
  // With its thread gone, the last release deletes the layer here.
  layer.reset();
}

TEST(TransportLayer, ALayerThatOutlivesTheOneAboveItNotifiesNobody)
{
  SmartPtr<CountedLayer> top(new CountedLayer);
  sl::TransportLayer* plain = new sl::TransportLayer;
  top->append(SmartPtr<sl::TransportLayer>(plain));
  // A read of the socket still under way holds the lower layer.
  SmartPtr<sl::TransportLayer> held(plain);
  top.reset();
  EXPECT_EQ(held->upper(), nullptr);
  held->onClose(hx::sl_ConnectionClosed);
  held->onReadable();
}

}  // namespace
