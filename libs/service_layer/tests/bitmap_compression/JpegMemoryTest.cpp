#include "bitmap_compression/JpegMemory.h"

#include "LayeredTesting.h"
#include "bitmap_compression/JpegCoder.h"
#include "graphic/BitArray.h"
#include "graphic/Region.h"

#include <gtest/gtest.h>
#include <jerror.h>

#include <csetjmp>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace jpeg_memory_testing {

using namespace bmp_testing;
using Coder = LayeredBitmapEx::JpegCoder;

// FNV-1a over bytes, chained so that one value covers a whole case.
std::uint64_t hashOf(const void* data, std::size_t size, std::uint64_t hash = 0xcbf29ce484222325u)
{
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3u;
  return hash;
}

std::uint64_t hashOf(const hx::mem::MemoryAtomList& list, std::uint64_t hash = 0xcbf29ce484222325u)
{
  const std::vector<unsigned char> bytes = bytesOf(list);
  return hashOf(bytes.data(), bytes.size(), hash);
}

// What the tiles hold, from coefficients a strip codes in a few bits to
// every coefficient at the largest magnitude a tile may carry.
enum class Content { Zero, DcOnly, Sparse, Dense, Extreme };

DctTile* dctTile(Content content, int index, std::mt19937& random)
{
  auto* tile = new DctTile;
  std::int16_t* c = tile->coefficients();
  std::uniform_int_distribution<int> small(-40, 40), any(-1023, 1023);
  for (int k = 0; k < DctTile::kCoefficients; ++k) {
    switch (content) {
      case Content::Zero: break;
      case Content::DcOnly: c[k] = static_cast<std::int16_t>(k % 64 == 0 ? (index * 37 + k) % 301 - 150 : 0); break;
      case Content::Sparse: c[k] = static_cast<std::int16_t>(k % 9 == 0 ? small(random) : 0); break;
      case Content::Dense: c[k] = static_cast<std::int16_t>(any(random)); break;
      case Content::Extreme: c[k] = static_cast<std::int16_t>((k + index) % 2 == 0 ? 1023 : -1023); break;
    }
  }
  return tile;
}

// A bitmap of width × height tiles, every position a DCT tile.
std::unique_ptr<LayeredBitmapEx> dctBitmap(int width, int height, Content content, unsigned seed)
{
  auto bitmap = std::make_unique<LayeredBitmapEx>(hx::Point(width, height));
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bitmap->SetTile(hx::Point(x, y), DCT_LAYER, dctTile(content, x + width * y, random));
  return bitmap;
}

// The coefficients of the DCT layer or the pixels of the true-colour layer
// over the rectangle; 0 when a position holds no tile.
std::uint64_t layerHash(const LayeredBitmapEx& bitmap, const hx::Rect& rect, LAYER layer)
{
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (int y = rect.top; y < rect.bottom; ++y)
    for (int x = rect.left; x < rect.right; ++x) {
      const MicroTile* tile = bitmap.getTile(x, y, layer);
      if (tile == nullptr) return 0;
      if (layer == DCT_LAYER)
        hash = hashOf(static_cast<const DctTile*>(tile)->coefficients(), sizeof(std::int16_t) * DctTile::kCoefficients,
                      hash);
      else
        hash = hashOf(static_cast<const TrueColorTile*>(tile)->pixels(), sizeof(std::uint32_t) * 256, hash);
    }
  return hash;
}

std::uint64_t coefficientHash(const LayeredBitmapEx& bitmap, const hx::Rect& rect)
{
  return layerHash(bitmap, rect, DCT_LAYER);
}

// The binary DCT section of the row, read back by a receiver: the bytes'
// hash, and whether the receiver's tiles equal the sender's.
std::uint64_t binarySection(int tiles, Content content, bool incremental, bool& readBack)
{
  const hx::Rect rect(0, 0, tiles, 1);
  const hx::Region region(rect);
  const auto sender = dctBitmap(tiles, 1, content, 11);
  const auto reference = dctBitmap(tiles, 1, Content::Sparse, 12);
  hx::mem::MemoryAtomList map, payload;
  if (incremental)
    sender->SerializeIncrementalDctLayer(map, payload, *reference, region, nullptr, nullptr, nullptr, false, nullptr,
                                         nullptr);
  else
    sender->serializeDctLayer(map, payload, region, nullptr, false, nullptr, nullptr);
  const std::uint64_t hash = hashOf(payload, hashOf(map));

  LayeredBitmapEx receiver(hx::Point(tiles, 1));
  if (incremental) receiver.Clone(*reference, rect);
  hx::BitArray changed;
  receiver.deserializeDctLayer(region, incremental, map, payload, changed);
  // Incremental sections are checked by their bytes alone: a delta tile
  // with fewer non-zero coefficients than differences goes plainly and is
  // added to the reference all the same, and the differences of dense
  // tiles leave the range a baseline strip codes.
  readBack = incremental || (payload.empty() && coefficientHash(receiver, rect) == coefficientHash(*sender, rect));
  return hash;
}

// The JPEG image of a whole rectangle (the web format's), read back into a
// one-row rectangle when it is one row high.
std::uint64_t webImage(int width, int height, Content content, bool withTables, bool& readBack)
{
  const hx::Rect rect(0, 0, width, height);
  const auto sender = dctBitmap(width, height, content, 21);
  hx::mem::MemoryAtomList image;
  sender->serializeDctLayer(withTables, image, rect, nullptr);
  const std::uint64_t hash = hashOf(image);
  readBack = true;
  if (height == 1) {
    LayeredBitmapEx receiver(hx::Point(width, 1));
    receiver.deserializeDctLayer(rect, false, image);
    readBack = coefficientHash(receiver, rect) == coefficientHash(*sender, rect);
  }
  return hash;
}

// The pixels TranscodeJpeg2TrueColor makes of the tiles.
std::uint64_t decodedPixels(int width, int height, Content content)
{
  const hx::Rect rect(0, 0, width, height);
  const auto bitmap = dctBitmap(width, height, content, 31);
  bitmap->TranscodeJpeg2TrueColor(rect);
  return layerHash(*bitmap, rect, TRUECOLOR_LAYER);
}

// The coefficients TranscodeTrueColor2Jpeg makes of true-colour tiles:
// gradients, flat tiles and noise side by side.
std::uint64_t encodedPixels(int width, int height)
{
  const hx::Rect rect(0, 0, width, height);
  LayeredBitmapEx bitmap(hx::Point(width, height));
  std::mt19937 random(41);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      TrueColorTile* tile = nullptr;
      switch ((x + y) % 3) {
        case 0: tile = gradient(0x102030u * static_cast<std::uint32_t>(x + 1)); break;
        case 1: tile = flat(0x00ff8000u ^ static_cast<std::uint32_t>(x * 0x010101)); break;
        default:
          tile = new TrueColorTile;
          for (int i = 0; i < 256; ++i) tile->pixels()[i] = random() & 0x00ffffffu;
      }
      bitmap.SetTile(hx::Point(x, y), TRUECOLOR_LAYER, tile);
    }
  bitmap.TranscodeTrueColor2Jpeg(rect);
  return coefficientHash(bitmap, rect);
}

struct Case {
  std::string name;
  std::function<std::uint64_t(bool& readBack)> run;
  // The hash of what the coder gave with libjpeg's own memory manager,
  // which took fresh memory for every image.
  std::uint64_t expected;
};

std::vector<Case> cases()
{
  auto section = [](int tiles, Content content, bool incremental) {
    return [=](bool& readBack) { return binarySection(tiles, content, incremental, readBack); };
  };
  auto web = [](int width, int height, Content content, bool withTables) {
    return [=](bool& readBack) { return webImage(width, height, content, withTables, readBack); };
  };
  auto toPixels = [](int width, int height, Content content) {
    return [=](bool& readBack) {
      readBack = true;
      return decodedPixels(width, height, content);
    };
  };
  auto fromPixels = [](int width, int height) {
    return [=](bool& readBack) {
      readBack = true;
      return encodedPixels(width, height);
    };
  };
  return {
      {"section 1 dense", section(1, Content::Dense, false), 3749412849043849849u},
      {"section 3 sparse", section(3, Content::Sparse, false), 14650043987460915149u},
      {"section 512 dense", section(512, Content::Dense, false), 1044281225779921904u},
      {"section 513 extreme", section(513, Content::Extreme, false), 119676435933556402u},
      {"section 40 zero", section(40, Content::Zero, false), 4272460821507016309u},
      {"section 200 dc", section(200, Content::DcOnly, false), 629065939687072476u},
      {"incremental 513 dense", section(513, Content::Dense, true), 17384855799108366775u},
      {"incremental 7 sparse", section(7, Content::Sparse, true), 6125207820279337535u},
      {"web 30x1 dense with tables", web(30, 1, Content::Dense, true), 323103723877772975u},
      {"web 20x9 sparse without tables", web(20, 9, Content::Sparse, false), 14986443584646206461u},
      {"web 1x1 dc with tables", web(1, 1, Content::DcOnly, true), 775480025218678598u},
      {"to pixels 512x1 dense", toPixels(512, 1, Content::Dense), 13860790495165616044u},
      {"to pixels 21x30 sparse", toPixels(21, 30, Content::Sparse), 11138954069604845868u},
      {"to pixels 2x1 dc", toPixels(2, 1, Content::DcOnly), 6098650390771632549u},
      {"from pixels 600x1", fromPixels(600, 1), 8072836102857131252u},
      {"from pixels 5x3", fromPixels(5, 3), 2628994101099047085u},
  };
}

void runInOrder(const std::vector<Case>& table, bool reversed)
{
  for (std::size_t n = 0; n < table.size(); ++n) {
    const Case& c = table[reversed ? table.size() - 1 - n : n];
    SCOPED_TRACE(c.name);
    bool readBack = false;
    EXPECT_EQ(c.run(readBack), c.expected);
    EXPECT_TRUE(readBack);
  }
}

// The coder keeps its memory from image to image: whatever an image of one
// size and content leaves behind must not show in the next, so the table
// runs forwards and then backwards (small images after large ones).
TEST(JpegMemory, CodedBytesAndPixelsStayThoseOfFreshPools)
{
  const std::vector<Case> table = cases();
  runInOrder(table, false);
  runInOrder(table, true);
}

// Layered bitmaps on several threads share the one coder; each gets what a
// single thread gets.
TEST(JpegMemory, ThreadsCodingAtOnceGetWhatOneThreadGets)
{
  const std::vector<Case> table = cases();
  std::vector<std::thread> threads;
  std::mutex failuresLock;
  std::vector<std::string> failures;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (std::size_t n = 0; n < table.size(); ++n) {
        const Case& c = table[(n + 5 * t) % table.size()];
        bool readBack = false;
        if (c.run(readBack) != c.expected || !readBack) {
          std::lock_guard<std::mutex> guard(failuresLock);
          failures.push_back(c.name + " on thread " + std::to_string(t));
        }
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
}

// The coder's objects keep their memory: once a strip of each kind has been
// coded, strips of that size take no new block from the system; an image
// that leaves more than the retained amount gives it back at its end.
TEST(JpegMemory, LaterStripsTakeNoNewMemoryAndAHugeImageIsGivenBack)
{
  const std::vector<Case> table = cases();
  const Case& section = table[2];    // 512 tiles written and read
  const Case& toPixels = table[11];  // 512 tiles decoded to pixels
  bool readBack = false;
  section.run(readBack);
  toPixels.run(readBack);
  Coder& coder = LayeredBitmapEx::gSharedCoder;
  auto obtained = [&] {
    std::lock_guard<Coder> guard(coder);
    return std::make_pair(coder.compressMemory().blocksObtained(), coder.decompressMemory().blocksObtained());
  };
  const auto before = obtained();
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(section.run(readBack), section.expected);
    EXPECT_EQ(toPixels.run(readBack), toPixels.expected);
  }
  EXPECT_EQ(obtained(), before);

  // 200 × 68 tiles: over 10 MB of coefficient arrays.
  bool huge = false;
  webImage(200, 68, Content::DcOnly, false, huge);
  {
    std::lock_guard<Coder> guard(coder);
    EXPECT_LE(coder.compressMemory().bytesHeld(), JpegMemory::kRetained);
  }
  EXPECT_EQ(section.run(readBack), section.expected);
  EXPECT_TRUE(readBack);
}

// ---- the manager against libjpeg's own on the rules of virtual arrays

struct Access {
  JDIMENSION start, count;
  bool writable;
};

struct Trapped {
  jpeg_error_mgr pub;
  std::jmp_buf exit;
};

// For each access: -1 - libjpeg's message code when it failed (and the run
// stops there), otherwise the first coefficient of each row reached added
// up; a write marks its rows with its step number first.
std::vector<int> accessOutcomes(bool ours, bool preZero, bool realize, int pool, const std::vector<Access>& steps)
{
  jpeg_compress_struct info{};
  Trapped error{};
  info.err = jpeg_std_error(&error.pub);
  error.pub.error_exit = [](j_common_ptr common) { std::longjmp(reinterpret_cast<Trapped*>(common->err)->exit, 1); };
  jpeg_create_compress(&info);
  auto* common = reinterpret_cast<j_common_ptr>(&info);
  JpegMemory memory;
  if (ours) memory.install(common);
  std::vector<int> outcomes;
  volatile std::size_t step = 0;
  jvirt_barray_ptr array = nullptr;
  if (setjmp(error.exit) != 0) {
    outcomes.push_back(-1 - error.pub.msg_code);
    jpeg_destroy_compress(&info);
    return outcomes;
  }
  array = (*info.mem->request_virt_barray)(common, pool, preZero ? TRUE : FALSE, 3, 6, 2);
  if (realize) (*info.mem->realize_virt_arrays)(common);
  for (; step < steps.size(); step = step + 1) {
    const Access& a = steps[step];
    JBLOCKARRAY rows = (*info.mem->access_virt_barray)(common, array, a.start, a.count, a.writable ? TRUE : FALSE);
    int sum = 0;
    for (JDIMENSION r = 0; r < a.count; ++r) {
      if (a.writable) rows[r][0][0] = static_cast<JCOEF>(step + 1);
      sum += rows[r][0][0];
    }
    outcomes.push_back(sum);
  }
  jpeg_destroy_compress(&info);
  return outcomes;
}

TEST(JpegMemory, VirtualArraysFollowLibjpegsRules)
{
  struct Row {
    const char* name;
    bool preZero, realize;
    int pool;
    std::vector<Access> steps;
  };
  const Row rows[] = {
      {"written from the top, then read", false, true, JPOOL_IMAGE, {{0, 2, true}, {2, 2, true}, {1, 2, false}}},
      {"a write that skips a row", false, true, JPOOL_IMAGE, {{0, 1, true}, {2, 1, true}}},
      {"reading unwritten rows", false, true, JPOOL_IMAGE, {{0, 1, true}, {0, 2, false}}},
      {"reading unwritten rows, pre-zeroed", true, true, JPOOL_IMAGE, {{0, 1, true}, {0, 2, false}, {3, 2, false}}},
      {"a write past unread zeros, pre-zeroed", true, true, JPOOL_IMAGE, {{4, 2, false}, {1, 1, true}}},
      {"rewriting rows already written", false, true, JPOOL_IMAGE, {{0, 2, true}, {1, 2, true}, {0, 2, false}}},
      {"wider than requested", false, true, JPOOL_IMAGE, {{0, 3, true}}},
      {"past the last row", true, true, JPOOL_IMAGE, {{5, 2, false}}},
      {"before the arrays are realised", true, false, JPOOL_IMAGE, {{0, 1, false}}},
      {"requested from the permanent pool", false, true, JPOOL_PERMANENT, {{0, 1, true}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<int> plain = accessOutcomes(false, row.preZero, row.realize, row.pool, row.steps);
    EXPECT_EQ(accessOutcomes(true, row.preZero, row.realize, row.pool, row.steps), plain);
  }
  // The table must reach both outcomes.
  EXPECT_EQ(accessOutcomes(false, false, true, JPOOL_IMAGE, rows[0].steps), (std::vector<int>{2, 4, 3}));
  EXPECT_EQ(accessOutcomes(false, false, true, JPOOL_IMAGE, rows[1].steps),
            (std::vector<int>{1, -1 - JERR_BAD_VIRTUAL_ACCESS}));
}

}  // namespace jpeg_memory_testing
