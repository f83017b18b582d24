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

// Maps of more than 16 entries, searched without the copy of the keys: for
// every size up to the palette's and beyond (halvings of odd and even
// lengths), the bounds of every key held, of the keys between and beside
// them and of the ends of the 32-bit range (the upper bound of the largest
// key must not wrap) agree with a search of the sorted list. Each row puts
// the keys elsewhere in the range.
TEST(CloudMapTest, BoundsOfLargeMapsAgreeWithASortedList)
{
  struct Layout {
    const char* name;
    std::uint32_t first;
    std::uint32_t step;
  };
  const Layout layouts[] = {
      {"from zero", 0u, 2u},
      {"up to the top", 0xffffffffu - 2u * 299u, 2u},
      {"across the sign bit", 0x80000000u - 2u * 150u, 2u},
      {"wide steps", 7u, 0x00d00000u},
  };
  std::vector<PixelCloud> clouds(1);
  for (const Layout& layout : layouts) {
    for (std::size_t size = CloudMap::kCountedSize + 1; size <= 300; ++size) {
      SCOPED_TRACE(::testing::Message() << layout.name << ", size " << size);
      CloudMap map(size);
      std::vector<std::uint32_t> keys;
      for (std::size_t k = 0; k < size; ++k) keys.push_back(layout.first + static_cast<std::uint32_t>(k) * layout.step);
      // The odd places first, then the even ones between them: the map
      // sorts them.
      for (std::size_t k = 1; k < size; k += 2) map.insert(keys[k], 0, &clouds[0]);
      for (std::size_t k = 0; k < size; k += 2) map.insert(keys[k], 0, &clouds[0]);
      ASSERT_EQ(map.size(), size);
      std::vector<std::uint32_t> probes = {0u, 1u, 0x7fffffffu, 0x80000000u, 0xfffffffeu, 0xffffffffu};
      for (const std::uint32_t key : keys) {
        probes.push_back(key - 1);
        probes.push_back(key);
        probes.push_back(key + 1);
      }
      for (const std::uint32_t probe : probes) {
        const auto below = static_cast<std::size_t>(std::lower_bound(keys.begin(), keys.end(), probe) - keys.begin());
        const auto notAbove = static_cast<std::size_t>(std::upper_bound(keys.begin(), keys.end(), probe) - keys.begin());
        ASSERT_EQ(static_cast<std::size_t>(map.lower_bound(probe) - map.begin()), below) << "probe " << probe;
        ASSERT_EQ(static_cast<std::size_t>(map.upper_bound(probe) - map.begin()), notAbove) << "probe " << probe;
        const bool held = below < size && keys[below] == probe;
        ASSERT_EQ(map.find(probe) == map.end(), !held) << "probe " << probe;
        if (held) {
          ASSERT_EQ(map.find(probe)->first, probe);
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
