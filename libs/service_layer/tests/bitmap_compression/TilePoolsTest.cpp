#include "bitmap_compression/DctTile.h"
#include "bitmap_compression/MicroTile.h"
#include "bitmap_compression/PaletteTile.h"
#include "bitmap_compression/ReferenceTile.h"
#include "bitmap_compression/SingleColorTile.h"
#include "bitmap_compression/TrueColorTile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace service::bmp_processing;

std::vector<std::uint32_t> liveObjects()
{
  return {SingleColorTile::statistics().allocatedBlocks,  PaletteTile<1>::statistics().allocatedBlocks,
          PaletteTile<2>::statistics().allocatedBlocks,   PaletteTile<3>::statistics().allocatedBlocks,
          TrueColorTile::statistics().allocatedBlocks,    DctTile::statistics().allocatedBlocks,
          ReferenceTile::statistics().allocatedBlocks};
}

// A tile stamped with a number of its own where the kind has room for it.
struct Made {
  MicroTile* tile;
  std::uint32_t stamp;
};

void stamp(const Made& made)
{
  if (made.tile->GetType() == TRUE_COLOR) static_cast<TrueColorTile*>(made.tile)->pixels()[255] = made.stamp;
  if (made.tile->GetType() == DCT_COEFFICIENTS)
    static_cast<DctTile*>(made.tile)->coefficients()[0] = static_cast<std::int16_t>(made.stamp);
}

bool stampHolds(const Made& made)
{
  if (made.tile->GetType() == TRUE_COLOR) return static_cast<TrueColorTile*>(made.tile)->pixels()[255] == made.stamp;
  if (made.tile->GetType() == DCT_COEFFICIENTS)
    return static_cast<DctTile*>(made.tile)->coefficients()[0] == static_cast<std::int16_t>(made.stamp);
  return true;
}

// Four threads make tiles of every kind while four others delete them: no
// slot is handed out twice (every stamp survives) and every slot comes back.
TEST(TilePools, TilesMadeAndDeletedOnDifferentThreadsAtOnce)
{
  const std::vector<std::uint32_t> before = liveObjects();
  constexpr int kMakers = 4, kPerMaker = 6000;
  std::mutex lock;
  std::condition_variable ready;
  std::deque<Made> queue;
  int makersLeft = kMakers;
  std::atomic<int> broken{0};

  std::vector<std::thread> threads;
  for (int m = 0; m < kMakers; ++m) {
    threads.emplace_back([&, m] {
      for (int i = 0; i < kPerMaker; ++i) {
        const Made made{MicroTile::Create(i % COLOR_GROUP_COUNT), static_cast<std::uint32_t>(m * kPerMaker + i)};
        stamp(made);
        std::lock_guard<std::mutex> hold(lock);
        queue.push_back(made);
        ready.notify_one();
      }
      std::lock_guard<std::mutex> hold(lock);
      --makersLeft;
      ready.notify_all();
    });
  }
  for (int d = 0; d < 4; ++d) {
    threads.emplace_back([&] {
      for (;;) {
        std::unique_lock<std::mutex> hold(lock);
        ready.wait(hold, [&] { return !queue.empty() || makersLeft == 0; });
        if (queue.empty()) return;
        const Made made = queue.front();
        queue.pop_front();
        hold.unlock();
        if (!stampHolds(made)) broken.fetch_add(1);
        MicroTile::Delete(made.tile);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(broken.load(), 0);
  EXPECT_EQ(liveObjects(), before);
}

}  // namespace
