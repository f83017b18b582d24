// The tile codec's smallest pieces against what they replace:
// - MicroTile::Create/Delete of every tile class (their class pools) against
//   new/delete of the same classes on the general heap, on one thread and on
//   four;
// - CopyOut of a full-HD grid of 8160 true-colour tiles (identity filter,
//   full mask) against memcpy of the same rows;
// - InsertPixel over a screen-like 1920×1080 frame, one restarted set of 16
//   clouds per tile, against counting the same pixels per tile in a
//   std::unordered_map.
#include "../manager/ScreenshotPicture.h"
#include "bitmap_compression/DctTile.h"
#include "bitmap_compression/MicroTile.h"
#include "bitmap_compression/PaletteTile.h"
#include "bitmap_compression/PixelMask.h"
#include "bitmap_compression/ReferenceTile.h"
#include "bitmap_compression/ShiftedColorTable.h"
#include "bitmap_compression/SingleColorTile.h"
#include "bitmap_compression/SortedPixelClouds.h"
#include "bitmap_compression/TrueColorTile.h"
#include "graphic/ColorFilter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

using namespace service::bmp_processing;

constexpr int kBatch = 64;
constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kTilesAcross = kWidth / 16, kTilesDown = (kHeight + 15) / 16;  // 120 × 68 = 8160

// A batch of tiles of every kind, made and destroyed through the pools.
void BM_TileCreateDelete(benchmark::State& state)
{
  MicroTile* tiles[kBatch];
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) tiles[i] = MicroTile::Create(i % COLOR_GROUP_COUNT);
    benchmark::DoNotOptimize(tiles);
    for (int i = 0; i < kBatch; ++i) MicroTile::Delete(tiles[i]);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_TileCreateDelete)->Threads(1)->Threads(4)->UseRealTime();

// The same classes from the general heap.
MicroTile* heapTile(int kind)
{
  switch (kind) {
  case SINGLE_COLOR: return ::new SingleColorTile;
  case PALETTE_2_COLORS: return ::new PaletteTile<1>;
  case PALETTE_4_COLORS: return ::new PaletteTile<2>;
  case PALETTE_16_COLORS: return ::new PaletteTile<3>;
  case DCT_COEFFICIENTS: return ::new DctTile;
  case REFERENCE: return ::new ReferenceTile;
  default: return ::new TrueColorTile;
  }
}

void heapDelete(MicroTile* tile)
{
  switch (tile->GetType()) {
  case SINGLE_COLOR: ::delete static_cast<SingleColorTile*>(tile); return;
  case PALETTE_2_COLORS: ::delete static_cast<PaletteTile<1>*>(tile); return;
  case PALETTE_4_COLORS: ::delete static_cast<PaletteTile<2>*>(tile); return;
  case PALETTE_16_COLORS: ::delete static_cast<PaletteTile<3>*>(tile); return;
  case DCT_COEFFICIENTS: ::delete static_cast<DctTile*>(tile); return;
  case REFERENCE: ::delete static_cast<ReferenceTile*>(tile); return;
  default: ::delete static_cast<TrueColorTile*>(tile); return;
  }
}

void BM_TileNewDeleteHeap(benchmark::State& state)
{
  MicroTile* tiles[kBatch];
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) tiles[i] = heapTile(i % COLOR_GROUP_COUNT);
    benchmark::DoNotOptimize(tiles);
    for (int i = 0; i < kBatch; ++i) heapDelete(tiles[i]);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_TileNewDeleteHeap)->Threads(1)->Threads(4)->UseRealTime();

struct Grid {
  std::vector<TrueColorTile*> tiles;
  std::vector<std::uint32_t> frame = std::vector<std::uint32_t>(kWidth * kTilesDown * 16);
  Grid()
  {
    const hx::BitmapPtr picture = benchpicture::screenshot();
    for (int ty = 0; ty < kTilesDown; ++ty)
      for (int tx = 0; tx < kTilesAcross; ++tx) {
        auto* tile = static_cast<TrueColorTile*>(MicroTile::Create(TRUE_COLOR));
        for (int y = 0; y < 16; ++y)
          for (int x = 0; x < 16; ++x) {
            const int py = std::min(ty * 16 + y, kHeight - 1);
            tile->pixels()[16 * y + x] = picture->row(py)[tx * 16 + x] & 0x00ffffffu;
          }
        tiles.push_back(tile);
      }
  }
  ~Grid()
  {
    for (TrueColorTile* tile : tiles) MicroTile::Delete(tile);
  }
  std::uint32_t* at(int tx, int ty) { return frame.data() + static_cast<long>(ty) * 16 * kWidth + tx * 16; }
};

void BM_TrueColorCopyOutGrid(benchmark::State& state)
{
  Grid grid;
  const hx::ColorFilter identity;
  const auto& full = service::PixelMask<16, 16>::full();
  for (auto _ : state) {
    int i = 0;
    for (int ty = 0; ty < kTilesDown; ++ty)
      for (int tx = 0; tx < kTilesAcross; ++tx) grid.tiles[i++]->CopyOut(grid.at(tx, ty), kWidth, full, identity);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kTilesAcross * kTilesDown);
}
BENCHMARK(BM_TrueColorCopyOutGrid);

void BM_MemcpyGridRows(benchmark::State& state)
{
  Grid grid;
  for (auto _ : state) {
    int i = 0;
    for (int ty = 0; ty < kTilesDown; ++ty)
      for (int tx = 0; tx < kTilesAcross; ++tx) {
        const std::uint32_t* source = grid.tiles[i++]->pixels();
        std::uint32_t* out = grid.at(tx, ty);
        for (int y = 0; y < 16; ++y) std::memcpy(out + static_cast<long>(y) * kWidth, source + 16 * y, 64);
      }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kTilesAcross * kTilesDown);
}
BENCHMARK(BM_MemcpyGridRows);

// The frame cut into tiles of 256 pixels each, in tile order.
std::vector<std::uint32_t> tilePixels()
{
  const hx::BitmapPtr picture = benchpicture::screenshot();
  std::vector<std::uint32_t> pixels;
  pixels.reserve(static_cast<std::size_t>(kTilesAcross) * kTilesDown * 256);
  for (int ty = 0; ty < kTilesDown; ++ty)
    for (int tx = 0; tx < kTilesAcross; ++tx)
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) pixels.push_back(picture->row(std::min(ty * 16 + y, kHeight - 1))[tx * 16 + x]);
  return pixels;
}

void BM_InsertPixelFrame(benchmark::State& state)
{
  InitializeShiftedColorTable();
  const std::vector<std::uint32_t> pixels = tilePixels();
  SortedPixelClouds set(16);
  for (auto _ : state) {
    int sum = 0;
    for (std::size_t tile = 0; tile < pixels.size(); tile += 256) {
      set.Restart();
      for (std::size_t n = tile; n < tile + 256; ++n) sum += set.InsertPixel(pixels[n], 0);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(pixels.size()));
}
BENCHMARK(BM_InsertPixelFrame);

void BM_UnorderedMapCountFrame(benchmark::State& state)
{
  const std::vector<std::uint32_t> pixels = tilePixels();
  std::unordered_map<std::uint32_t, int> counts;
  for (auto _ : state) {
    std::size_t sum = 0;
    for (std::size_t tile = 0; tile < pixels.size(); tile += 256) {
      counts.clear();
      for (std::size_t n = tile; n < tile + 256; ++n) ++counts[pixels[n]];
      sum += counts.size();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(pixels.size()));
}
BENCHMARK(BM_UnorderedMapCountFrame);

}  // namespace
