#include "bitmap_compression/CloudMap.h"

#include "bitmap_compression/PixelCloud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <random>
#include <tuple>
#include <vector>

namespace {

using service::bmp_processing::CloudMap;
using service::bmp_processing::PixelCloud;

// The whole contents, in order, as pairs.
std::vector<std::pair<std::uint32_t, PixelCloud*>> cloudMapEntries(const CloudMap& map)
{
  std::vector<std::pair<std::uint32_t, PixelCloud*>> out;
  for (const auto& entry : map) out.emplace_back(entry.first, entry.second);
  return out;
}

std::vector<std::pair<std::uint32_t, PixelCloud*>> cloudMapEntries(const std::map<std::uint32_t, PixelCloud*>& map)
{
  return {map.begin(), map.end()};
}

// Random insertions, look-ups and erasures over a small key range (so that
// keys repeat and the map runs full and empty again), each checked against
// an ordered tree map doing the same, for the tile set's and the palette's
// sizes, and for maps made with less room than they come to hold (which
// grow, from the small maps' moves to the large maps'). Now and then a step erases any of the entries at once, as a
// packing pass does.
// The keys are the indices, or spread over the whole 32-bit range with
// its ends and the middle (where a signed comparison would turn).
TEST(CloudMapTest, AgreesWithAnOrderedTreeMap)
{
  struct Setting {
    std::uint32_t keys;
    bool spread;
    std::size_t room;
  };
  for (const auto& [keys, spread, room] :
       {Setting{24u, false, 24}, Setting{300u, false, 300}, Setting{24u, true, 24}, Setting{40u, false, 3},
        Setting{20u, false, 16}, Setting{20u, true, 16}, Setting{6u, false, 1}}) {
    std::mt19937 random(keys + spread);
    std::vector<std::uint32_t> values(keys);
    for (std::uint32_t k = 0; k < keys; ++k) values[k] = spread ? static_cast<std::uint32_t>(random()) : k;
    if (spread) {
      const std::uint32_t edges[] = {0u, 1u, 0x7fffffffu, 0x80000000u, 0x80000001u, 0xfffffffeu, 0xffffffffu};
      std::copy(std::begin(edges), std::end(edges), values.begin());
    }
    std::vector<PixelCloud> clouds(keys);
    CloudMap flat(room);
    std::map<std::uint32_t, PixelCloud*> tree;
    for (int step = 0; step < 20000; ++step) {
      const std::uint32_t index = random() % keys;
      const std::uint32_t key = values[index];
      if (random() % 40 == 0) {
        // A packing pass's merges: any of the entries at once.
        std::vector<std::uint8_t> gone(flat.size());
        for (auto& flag : gone) flag = random() % 3 == 0 ? 1 : 0;
        auto at = tree.begin();
        for (const std::uint8_t flag : gone) at = flag != 0 ? tree.erase(at) : std::next(at);
        flat.eraseFlagged(gone.data());
        ASSERT_EQ(cloudMapEntries(flat), cloudMapEntries(tree)) << "step " << step;
        continue;
      }
      switch (random() % 4) {
        case 0:
        case 1: {
          PixelCloud*& slot = flat[key];
          ASSERT_EQ(slot, tree[key]) << "step " << step;
          slot = &clouds[index];
          tree[key] = &clouds[index];
          break;
        }
        case 2: {
          const auto found = flat.find(key);
          const auto expected = tree.find(key);
          ASSERT_EQ(found == flat.end(), expected == tree.end()) << "step " << step;
          const auto lower = flat.lower_bound(key);
          const auto upper = flat.upper_bound(key);
          ASSERT_EQ(std::distance(flat.begin(), lower), std::distance(tree.begin(), tree.lower_bound(key)));
          ASSERT_EQ(std::distance(flat.begin(), upper), std::distance(tree.begin(), tree.upper_bound(key)));
          break;
        }
        default: {
          if (tree.empty()) break;
          const auto offset = static_cast<long>(random() % tree.size());
          const auto next = flat.erase(flat.begin() + offset);
          const auto expected = tree.erase(std::next(tree.begin(), offset));
          ASSERT_EQ(std::distance(flat.begin(), next), std::distance(tree.begin(), expected)) << "step " << step;
          break;
        }
      }
      ASSERT_EQ(flat.size(), tree.size()) << "step " << step;
      ASSERT_EQ(flat.empty(), tree.empty());
      if (step % 97 == 0) ASSERT_EQ(cloudMapEntries(flat), cloudMapEntries(tree)) << "step " << step;
    }
    EXPECT_EQ(cloudMapEntries(flat), cloudMapEntries(tree));
    flat.clear();
    EXPECT_TRUE(flat.empty());
    EXPECT_EQ(flat.begin(), flat.end());
  }
}

// Every insertion position of maps of 0 to 16 entries, in maps with room
// for 16 (which move a fixed 16 entries) and for 17 and more (which move
// those held): the entries are a sorted list's with the key put in, and the
// counted bounds of every key agree with a search of that list.
TEST(CloudMapTest, InsertsAtEveryPositionOfSmallMaps)
{
  std::vector<PixelCloud> clouds(17);
  for (const std::size_t room : {std::size_t{16}, std::size_t{17}, std::size_t{40}}) {
    for (std::size_t size = 0; size < 16; ++size) {
      for (std::size_t at = 0; at <= size; ++at) {
        SCOPED_TRACE(::testing::Message() << "room " << room << ", size " << size << ", at " << at);
        CloudMap map(room);
        std::vector<std::tuple<std::uint32_t, std::uint32_t, PixelCloud*>> expected;
        // Keys 10, 20, ... held, inserted from the top down so that each
        // insertion moves all the others.
        for (std::size_t k = size; k > 0; --k) {
          const auto key = static_cast<std::uint32_t>(10 * k);
          map.insert(key, key + 1, &clouds[k]);
          expected.emplace(expected.begin(), key, key + 1, &clouds[k]);
        }
        const auto key = static_cast<std::uint32_t>(10 * at + 5);
        map.insert(key, 0xabcdefu, &clouds[0]);
        expected.emplace(expected.begin() + static_cast<long>(at), key, 0xabcdefu, &clouds[0]);
        std::vector<std::tuple<std::uint32_t, std::uint32_t, PixelCloud*>> got;
        for (const auto& e : map) got.emplace_back(e.first, e.colour, e.second);
        ASSERT_EQ(got, expected);
        for (std::uint32_t probe = 0; probe <= 10 * 17; ++probe) {
          const auto below = static_cast<std::size_t>(
              std::count_if(expected.begin(), expected.end(), [&](const auto& e) { return std::get<0>(e) < probe; }));
          const auto notAbove = static_cast<std::size_t>(
              std::count_if(expected.begin(), expected.end(), [&](const auto& e) { return std::get<0>(e) <= probe; }));
          ASSERT_EQ(static_cast<std::size_t>(map.lower_bound(probe) - map.begin()), below) << "probe " << probe;
          ASSERT_EQ(static_cast<std::size_t>(map.upper_bound(probe) - map.begin()), notAbove) << "probe " << probe;
          ASSERT_EQ(map.countBelow(probe), below) << "probe " << probe;
          ASSERT_EQ(map.countNotAbove(probe), notAbove) << "probe " << probe;
        }
      }
    }
  }
}

// insert keeps the cloud's colour beside its key, replaces the cloud and
// colour of a key already mapped, and moves neither when others come and go.
TEST(CloudMapTest, InsertKeepsTheColourWithTheKey)
{
  std::vector<PixelCloud> clouds(4);
  CloudMap map(4);
  map.insert(20, 0x202020u, &clouds[0]);
  map.insert(10, 0x101010u, &clouds[1]);
  map.insert(30, 0x303030u, &clouds[2]);
  map.insert(20, 0x212121u, &clouds[3]);
  ASSERT_EQ(map.size(), 3u);
  const std::vector<std::tuple<std::uint32_t, std::uint32_t, PixelCloud*>> expected = {
      {10, 0x101010u, &clouds[1]}, {20, 0x212121u, &clouds[3]}, {30, 0x303030u, &clouds[2]}};
  std::vector<std::tuple<std::uint32_t, std::uint32_t, PixelCloud*>> got;
  for (const auto& e : map) got.emplace_back(e.first, e.colour, e.second);
  EXPECT_EQ(got, expected);
  map.erase(map.begin());
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.begin()->colour, 0x212121u);
  EXPECT_EQ(map.find(30)->colour, 0x303030u);
}

}  // namespace
