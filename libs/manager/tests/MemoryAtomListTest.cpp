#include "mem/MemoryAtomList.h"


#include "BufferTesting.h"
#include "support/LogCapture.h"
#include "threading/ThreadEvent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using hx::mem::kMemoryBlockSize;
using hx::mem::MemoryAtom;
using hx::mem::MemoryAtomList;

using norvale::testing::bytesOf;

std::string pattern(std::size_t n, unsigned seed = 1) { return norvale::testing::noise(n, seed); }

struct Slice {
  const void* block;
  std::uint32_t length;
};

std::vector<Slice> slices(const MemoryAtomList& list)
{
  std::vector<Slice> out;
  for (const MemoryAtom* a = list.first(); a; a = a->mNext.get()) out.push_back({a->mBlock.get(), a->mLength});
  return out;
}

std::vector<std::uint32_t> filledLengths(const MemoryAtomList& list)
{
  std::vector<std::uint32_t> out;
  for (const Slice& s : slices(list))
    if (s.length) out.push_back(s.length);
  return out;
}

MemoryAtomList::iterator position(const MemoryAtomList& list, unsigned n)
{
  auto it = list.begin();
  it += n;
  return it;
}

bool sound(const MemoryAtomList& list)
{
  for (const MemoryAtom* a = list.first(); a; a = a->mNext.get())
    if (!a->CheckIntegrity()) return false;
  return list.check_integrity_now();
}

// Leaves the calling thread's current block with exactly `room` free bytes.
void leaveRoom(unsigned room)
{
  MemoryAtomList::TakeFreshMemoryAtomAllocator();
  MemoryAtomList filler;
  filler.push_back(kMemoryBlockSize - room);
  ASSERT_EQ(MemoryAtomList::GetMemoryAtomAllocator().mLength, room);
}

// Collects the log lines of each test.
class MemoryAtomListLog : public ::testing::Test {
protected:
  bool logged(const std::string& text) const { return !log.linesWith(text).empty(); }
  norvale::testing::LogCapture log;
};

TEST(MemoryAtomList, NewListIsOneEmptySlice)
{
  MemoryAtomList list;
  EXPECT_EQ(list.size(), 0u);
  ASSERT_EQ(slices(list).size(), 1u);
  EXPECT_EQ(list.first(), list.last());
  EXPECT_EQ(bytesOf(list), "");
  EXPECT_EQ(MemoryAtomList::compare(list, MemoryAtomList()), 0);
  char out = 'x';
  list.copy(&out);
  EXPECT_EQ(out, 'x');
  EXPECT_TRUE(sound(list));

  list.push_back(nullptr, 10);
  EXPECT_EQ(list.size(), 0u);
  EXPECT_EQ(slices(list).size(), 1u);
}

TEST(MemoryAtomList, AppendThresholds)
{
  MemoryAtomList::TakeFreshMemoryAtomAllocator();
  MemoryAtomList a;
  const std::string big = pattern(8139);
  a.push_back(big.data(), 8139);
  EXPECT_EQ(slices(a).size(), 2u);  // the initial empty slice and one more
  EXPECT_EQ(filledLengths(a), std::vector<std::uint32_t>{8139});
  EXPECT_EQ(bytesOf(a), big);

  MemoryAtomList::TakeFreshMemoryAtomAllocator();
  MemoryAtomList b;
  b.push_back(big.data(), 100);
  b.push_back(big.data() + 100, 100);
  EXPECT_EQ(filledLengths(b), std::vector<std::uint32_t>{200});
  EXPECT_EQ(bytesOf(b), big.substr(0, 200));

  // A whole block of its own; the current block keeps its room.
  const MemoryAtom& current = MemoryAtomList::GetMemoryAtomAllocator();
  const void* currentBlock = current.mBlock.get();
  const std::string whole = pattern(kMemoryBlockSize, 2);
  MemoryAtomList c;
  c.push_back(whole.data(), kMemoryBlockSize);
  EXPECT_EQ(filledLengths(c), std::vector<std::uint32_t>{kMemoryBlockSize});
  EXPECT_NE(slices(c)[1].block, currentBlock);
  EXPECT_EQ(MemoryAtomList::GetMemoryAtomAllocator().mBlock.get(), currentBlock);
  EXPECT_EQ(MemoryAtomList::GetMemoryAtomAllocator().mLength, kMemoryBlockSize - 200);
  EXPECT_EQ(bytesOf(c), whole);
}

TEST(MemoryAtomList, SplitAppendNeedsSixtyFourFreeBytes)
{
  const std::string data = pattern(100);
  leaveRoom(63);
  const void* old = MemoryAtomList::GetMemoryAtomAllocator().mBlock.get();
  MemoryAtomList a;
  a.push_back(data.data(), 100);
  EXPECT_EQ(filledLengths(a), std::vector<std::uint32_t>{100});
  EXPECT_NE(slices(a)[1].block, old);
  EXPECT_EQ(bytesOf(a), data);

  leaveRoom(64);
  old = MemoryAtomList::GetMemoryAtomAllocator().mBlock.get();
  MemoryAtomList b;
  b.push_back(data.data(), 100);
  EXPECT_EQ(filledLengths(b), (std::vector<std::uint32_t>{64, 36}));
  EXPECT_EQ(slices(b)[1].block, old);
  EXPECT_NE(slices(b)[2].block, old);
  EXPECT_EQ(bytesOf(b), data);

  // Large appends: whole blocks first, the rest in the current block.
  leaveRoom(1000);
  const std::string large = pattern(2 * kMemoryBlockSize + 500, 3);
  MemoryAtomList c;
  c.push_back(large.data(), static_cast<unsigned>(large.size()));
  EXPECT_EQ(filledLengths(c), (std::vector<std::uint32_t>{kMemoryBlockSize, kMemoryBlockSize, 500}));
  EXPECT_EQ(bytesOf(c), large);
}

TEST(MemoryAtomList, PrependsFillFromTheTopAndKeepOrder)
{
  MemoryAtomList::TakeFreshMemoryAtomAllocator();
  MemoryAtomList list;
  list.push_back("body", 4);
  list.push_front("der", 3);
  list.push_front("hea", 3);
  EXPECT_EQ(bytesOf(list), "headerbody");
  // The two prepends are one slice at the top of the same block.
  EXPECT_EQ(filledLengths(list), (std::vector<std::uint32_t>{6, 4}));
  EXPECT_EQ(slices(list)[0].block, slices(list)[2].block);

  const std::string large = pattern(3 * kMemoryBlockSize + 77, 4);
  list.push_front(large.data(), static_cast<unsigned>(large.size()));
  EXPECT_EQ(bytesOf(list), large + "headerbody");
  EXPECT_TRUE(sound(list));

  MemoryAtomList front("12", 2);
  list.push_front(front);
  EXPECT_EQ(front.size(), 0u);
  EXPECT_EQ(bytesOf(list).substr(0, 2), "12");
  EXPECT_TRUE(sound(list));
  EXPECT_TRUE(sound(front));
}

TEST(MemoryAtomList, MovesAndViewsShareBlocks)
{
  const std::string data = pattern(3 * kMemoryBlockSize, 5);
  MemoryAtomList source(data.data(), static_cast<unsigned>(data.size()));
  const unsigned char* firstByte = source.begin().atom()->mData;

  MemoryAtomList view(source);
  EXPECT_EQ(bytesOf(view), data);
  EXPECT_EQ(view.begin().atom()->mData, firstByte);
  EXPECT_EQ(view.begin().atom()->mBlock.get(), source.begin().atom()->mBlock.get());

  MemoryAtomList front;
  EXPECT_EQ(source.pop_front(front, 10000), 10000u);
  EXPECT_EQ(front.begin().atom()->mData, firstByte);
  EXPECT_EQ(bytesOf(front), data.substr(0, 10000));
  EXPECT_EQ(bytesOf(source), data.substr(10000));

  MemoryAtomList back;
  back.push_back(front);
  EXPECT_EQ(front.size(), 0u);
  EXPECT_EQ(back.begin().atom()->mData, firstByte);

  MemoryAtomList peeked;
  EXPECT_EQ(source.peek_front(peeked, 5), 5u);
  EXPECT_EQ(peeked.begin().atom()->mData, source.begin().atom()->mData);
  EXPECT_EQ(filledLengths(peeked), std::vector<std::uint32_t>{5});

  MemoryAtomList moved(std::move(back));
  EXPECT_EQ(back.size(), 0u);
  EXPECT_EQ(moved.begin().atom()->mData, firstByte);

  MemoryAtomList handed;
  handed = moved;
  EXPECT_EQ(handed.first(), moved.first());
  EXPECT_EQ(handed.size(), moved.size());
  EXPECT_TRUE(sound(view) && sound(source) && sound(front) && sound(peeked) && sound(moved) && sound(back));
}

TEST(MemoryAtomList, PopsAtBoundariesLeaveEmptySlices)
{
  MemoryAtomList list("abcdef", 6);
  MemoryAtomList out;
  EXPECT_EQ(list.pop_front(out, 6), 6u);
  EXPECT_EQ(list.size(), 0u);
  EXPECT_EQ(slices(list).size(), 1u);
  EXPECT_EQ(bytesOf(out), "abcdef");

  MemoryAtomList::TakeFreshMemoryAtomAllocator();
  MemoryAtomList two("abc", 3);
  MemoryAtomList::TakeFreshMemoryAtomAllocator();
  two.push_back("def", 3);
  MemoryAtomList head;
  two.pop_front(head, 3);
  EXPECT_EQ(head.last()->mLength, 0u);
  EXPECT_EQ(bytesOf(head), "abc");
  EXPECT_EQ(bytesOf(two), "def");

  MemoryAtomList tail;
  two.pop_back(tail, 2);
  EXPECT_EQ(bytesOf(two), "d");
  EXPECT_EQ(bytesOf(tail), "ef");
  char c[4] = {};
  EXPECT_EQ(tail.pop_back(c, 1), 1u);
  EXPECT_EQ(c[0], 'f');
  EXPECT_TRUE(sound(list) && sound(out) && sound(two) && sound(head) && sound(tail));
}

TEST(MemoryAtomList, BeyondTheEndStopsAtTheEnd)
{
  const std::string data = pattern(20000, 6);
  MemoryAtomList list(data.data(), 20000);
  std::string out(30000, 'z');
  EXPECT_EQ(list.copy_front(out.data(), 30000), 20000u);
  EXPECT_EQ(out.substr(0, 20000), data);
  EXPECT_EQ(out[20000], 'z');
  EXPECT_EQ(list.copy_back(out.data(), 25000), 20000u);

  MemoryAtomList peeked;
  EXPECT_EQ(list.peek_front(peeked, 25000), 20000u);
  EXPECT_EQ(peeked.size(), 20000u);

  auto it = list.begin();
  it += 1000000;
  EXPECT_EQ(it, list.end());
  EXPECT_EQ(it.write("xy", 2), 0u);
  it -= 1000000;
  EXPECT_EQ(it, list.begin());
  EXPECT_EQ(position(list, 19998).write("1234", 4), 2u);
  EXPECT_EQ(bytesOf(list).substr(19998), "12");

  MemoryAtomList moved;
  EXPECT_EQ(list.pop_back(moved, 25000), 20000u);
  EXPECT_EQ(list.size(), 0u);
  EXPECT_EQ(moved.pop_front(out.data(), 25000), 20000u);
  EXPECT_EQ(moved.pop_front(10), 0u);
  EXPECT_EQ(moved.pop_back(10), 0u);
  EXPECT_TRUE(sound(list) && sound(moved) && sound(peeked));
}

TEST(MemoryAtomList, Strings)
{
  MemoryAtomList list;
  list << std::string("xyz");
  std::string raw(7, '\0');
  list.copy(raw.data());
  EXPECT_EQ(raw, std::string("\x03\x00\x00\x00xyz", 7));
  std::string s = "old";
  EXPECT_EQ(list >> s, hx::NoError);
  EXPECT_EQ(s, "xyz");
  EXPECT_EQ(list.size(), 0u);

  const std::string long300 = pattern(300000, 7);
  list << long300 << std::string();
  EXPECT_EQ(list >> s, hx::NoError);
  EXPECT_EQ(s, long300);
  EXPECT_EQ(list >> s, hx::NoError);
  EXPECT_EQ(s, "");

  struct Case {
    const char* name;
    std::string wire;
    std::string out;
  } reads[] = {
      {"ab00", std::string("ab\0\0", 4), "ab"},
      {"a0b", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : reads) {
    MemoryAtomList r(c.wire.data(), static_cast<unsigned>(c.wire.size()));
    std::string out = "prefix";
    EXPECT_EQ(r.read(out, static_cast<unsigned>(c.wire.size())), c.wire.size());
    EXPECT_EQ(out, c.out) << c.name;
  }
  MemoryAtomList zeros("\0\0", 2);
  std::string kept("p\0", 2);
  zeros.append(kept, 2);
  EXPECT_EQ(kept, "p");
}

TEST(MemoryAtomList, ShortStringReadsChangeNothing)
{
  struct Case {
    const char* name;
    std::string wire;
  } cases[] = {
      {"no length", std::string("\x05\x00", 2)},
      {"length beyond the bytes", std::string("\x05\x00\x00\x00" "abcd", 8)},
      {"4 GiB announced", std::string("\xff\xff\xff\xff" "abc", 7)},
      {"empty", std::string()},
  };
  for (const auto& c : cases) {
    MemoryAtomList list(c.wire.data(), static_cast<unsigned>(c.wire.size()));
    std::string s = "unchanged";
    EXPECT_EQ(list >> s, hx::sl_DataContentError) << c.name;
    EXPECT_EQ(s, "unchanged") << c.name;
    EXPECT_EQ(bytesOf(list), c.wire) << c.name;
  }
}

TEST(MemoryAtomList, Compare)
{
  const MemoryAtomList abc("abc", 3), abd("abd", 3), ab("ab", 2);
  unsigned at = 99;
  EXPECT_LT(MemoryAtomList::compare(abc, abd, &at), 0);
  EXPECT_EQ(at, 2u);
  EXPECT_GT(MemoryAtomList::compare(abd, abc), 0);
  EXPECT_EQ(MemoryAtomList::compare(ab, abc), 1);
  EXPECT_EQ(MemoryAtomList::compare(abc, ab), -1);
  MemoryAtomList pieces("a", 1);
  MemoryAtomList::TakeFreshMemoryAtomAllocator();
  pieces.push_back("bc", 2);
  EXPECT_EQ(MemoryAtomList::compare(pieces, abc), 0);
  EXPECT_EQ(MemoryAtomList::compare(MemoryAtomList("\x80", 1), MemoryAtomList("\x7f", 1)), 1);

  at = 0;
  EXPECT_EQ(MemoryAtomList::compare(pieces.begin(), "abc", 3), 0);
  EXPECT_EQ(MemoryAtomList::compare(pieces.begin(), "abx", 3, &at), -1);
  EXPECT_EQ(at, 2u);
  EXPECT_EQ(MemoryAtomList::compare(pieces.begin(), "abcd", 4, &at), 1);
  EXPECT_EQ(at, 3u);
  EXPECT_EQ(MemoryAtomList::compare(pieces.begin(), "", 0), 0);
  EXPECT_EQ(MemoryAtomList::compare(MemoryAtomList::iterator(), "", 0), -1);
}

TEST(MemoryAtomList, IteratorsAcrossSlices)
{
  MemoryAtomList list("0123", 4);
  MemoryAtomList::TakeFreshMemoryAtomAllocator();
  list.push_back("4567", 4);
  MemoryAtomList::TakeFreshMemoryAtomAllocator();
  list.push_back("89", 2);
  auto it = list.begin();
  it += 4;
  EXPECT_EQ(it.offset(), 0u);  // the start of the next slice, not the end of this one
  EXPECT_EQ(*it.atom()->mData, '4');
  it -= 2;
  EXPECT_EQ(*(it.atom()->mData + it.offset()), '2');
  it.write("ab", 2);
  it.fill('-', 3);
  char out[3] = {};
  it >> std::pair<void*, unsigned>(out, 3);
  EXPECT_EQ(std::string(out, 3), "789");
  EXPECT_EQ(bytesOf(list), "01ab---789");

  MemoryAtomList src("XYZ", 3);
  EXPECT_EQ(position(list, 8).write(src), 2u);
  EXPECT_EQ(bytesOf(list), "01ab---7XY");

  const auto from = position(list, 1);
  const auto to = position(list, 9);
  MemoryAtomList part;
  EXPECT_EQ(list.copy(part, from, to), 8u);
  EXPECT_EQ(bytesOf(part), "1ab---7X");
  list.copy(list, from, to);
  EXPECT_EQ(bytesOf(list), "01ab---7XY1ab---7X");

  EXPECT_EQ(MemoryAtomList::find_first_of(list.begin(), list.end(), "b---7"), 3u);
  EXPECT_EQ(MemoryAtomList::find_first_of(from, list.end(), "XY1"), 7u);
  EXPECT_EQ(MemoryAtomList::find_first_of(list.begin(), list.end(), "7Z"), 0xFFFFFFFFu);
  EXPECT_EQ(MemoryAtomList::find_first_of(list.begin(), list.end(), ""), 0u);
  // Only the first byte must lie inside the range.
  const auto before7 = position(list, 7);
  EXPECT_EQ(MemoryAtomList::find_first_of(list.begin(), before7, "-7XY"), 6u);
  EXPECT_EQ(MemoryAtomList::find_first_of(list.begin(), before7, "7XY"), 0xFFFFFFFFu);

  std::vector<iovec> segments;
  const auto all = list.get_data_segments(segments, -1);
  EXPECT_EQ(all.second, list.size());
  EXPECT_EQ(static_cast<std::size_t>(all.first), segments.size());
  const auto two = list.get_data_segments(segments, 2);
  EXPECT_EQ(two.first, 2);
  EXPECT_EQ(two.second, 8u);
  EXPECT_TRUE(sound(list));
}

TEST(MemoryAtomList, RipAndExtract)
{
  MemoryAtomList list("abcdef", 6);
  auto at = position(list, 2);
  MemoryAtom* right = list.rip(at);
  EXPECT_EQ(right->mLength, 4u);
  EXPECT_EQ(bytesOf(list), "abcdef");
  EXPECT_TRUE(sound(list));

  MemoryAtomList left(list);
  left.extract_left(position(left, 3), new MemoryAtom(nullptr, nullptr, 0));
  EXPECT_EQ(bytesOf(left), "abc");
  EXPECT_TRUE(sound(left));

  MemoryAtomList rest(list);
  rest.extract_right(position(rest, 3), new MemoryAtom(nullptr, nullptr, 0));
  EXPECT_EQ(bytesOf(rest), "def");
  EXPECT_TRUE(sound(rest));
}

TEST(MemoryAtomList, LongChainsReleaseWithoutRecursion)
{
  MemoryAtomList source(pattern(200000).data(), 200000);
  MemoryAtomList chain;
  while (source.size()) source.pop_front(chain, 1);
  EXPECT_GE(slices(chain).size(), 200000u);
  EXPECT_EQ(chain.size(), 200000u);
  EXPECT_TRUE(sound(chain));
}  // the destructor drops 400000 slices here

TEST_F(MemoryAtomListLog, IntegrityCheckFindsBrokenLinksAndSamples)
{
  MemoryAtomList list("abc", 3);
  MemoryAtomList::TakeFreshMemoryAtomAllocator();
  list.push_back("def", 3);
  EXPECT_TRUE(list.check_integrity_now());
  MemoryAtom* last = list.last();
  MemoryAtom* before = last->mPrevious;
  last->mPrevious = nullptr;
  EXPECT_FALSE(list.check_integrity_now());
  EXPECT_TRUE(logged("memory atoms are linked wrong... "));
  int failures = 0;
  for (int i = 0; i < 100; ++i) failures += !list.check_integrity();
  EXPECT_EQ(failures, 1);
  last->mPrevious = before;

  last->mLength = 2;
  EXPECT_FALSE(list.check_integrity_now());
  EXPECT_TRUE(logged("wrong size, 5 instead 6"));
  last->mLength = 3;
  EXPECT_TRUE(list.check_integrity_now());
}

TEST(MemoryAtomList, Dump)
{
  MemoryAtomList list("AB\x01", 3);
  std::ostringstream os;
  os << list;
  const std::string text = os.str();
  EXPECT_EQ(text.rfind("dump MemoryAtomList at 0x", 0), 0u) << text;
  EXPECT_NE(text.find("\noverall size: 3\n"), std::string::npos) << text;
  EXPECT_NE(text.find(", len: 3, raddr: 0 ->"), std::string::npos) << text;
  EXPECT_NE(text.find("41 42 01"), std::string::npos) << text;

  std::ostringstream limited;
  limited << std::pair<const MemoryAtomList, unsigned>(list, 1);
  EXPECT_NE(limited.str().find("41 "), std::string::npos);
  EXPECT_EQ(limited.str().find("42 "), std::string::npos);
}

TEST(MemoryAtomList, ThreadsRegisterLazilyAndListsOutliveThem)
{
  EXPECT_EQ(MemoryAtomList::Init(), hx::NoError);
  std::vector<MemoryAtomList> made(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&made, t] {
      for (int i = 0; i < 1000; ++i) made[t] << std::to_string(t * 1000 + i);
    });
  for (auto& th : threads) th.join();
  // The threads and their current blocks are gone; their bytes are not.
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 1000; ++i) {
      std::string s;
      ASSERT_EQ(made[t] >> s, hx::NoError);
      ASSERT_EQ(s, std::to_string(t * 1000 + i));
    }
  }
  MemoryAtomList keepsOldBlock("w", 1);
  const void* before = MemoryAtomList::GetMemoryAtomAllocator().mBlock.get();
  MemoryAtomList::ManageThreadStates(pthread_self(), 3);
  MemoryAtomList after("x", 1);
  EXPECT_NE(MemoryAtomList::GetMemoryAtomAllocator().mBlock.get(), before);
  EXPECT_EQ(MemoryAtomList::GetMemoryAtomAllocator().mLength, kMemoryBlockSize - 1);
  MemoryAtomList::Exit();
  MemoryAtomList again("y", 1);
  EXPECT_EQ(bytesOf(again), "y");
  EXPECT_EQ(bytesOf(after), "x");
}

TEST(MemoryAtomList, BetweenInitAndExitTheThreadEventDropsAFinishedThreadsBlock)
{
  hx::threading::ThreadEvent& event = hx::threading::GetThreadEvent();
  const std::uint32_t connectedBefore = event.GetNumberConnectedSlots();
  ASSERT_EQ(MemoryAtomList::Init(), hx::NoError);
  ASSERT_EQ(MemoryAtomList::Init(), hx::NoError);
  EXPECT_EQ(event.GetNumberConnectedSlots(), connectedBefore + 1) << "a second Init connects again";

  MemoryAtomList first("a", 1);
  const void* block = MemoryAtomList::GetMemoryAtomAllocator().mBlock.get();
  event(pthread_self(), hx::threading::Thread::STATE_FINISHED);
  MemoryAtomList second("b", 1);
  EXPECT_NE(MemoryAtomList::GetMemoryAtomAllocator().mBlock.get(), block);

  MemoryAtomList::Exit();
  MemoryAtomList::Exit();
  EXPECT_EQ(event.GetNumberConnectedSlots(), connectedBefore);
  MemoryAtomList third("c", 1);
  const void* kept = MemoryAtomList::GetMemoryAtomAllocator().mBlock.get();
  event(pthread_self(), hx::threading::Thread::STATE_FINISHED);
  MemoryAtomList fourth("d", 1);
  EXPECT_EQ(MemoryAtomList::GetMemoryAtomAllocator().mBlock.get(), kept);
  EXPECT_EQ(bytesOf(first) + bytesOf(second) + bytesOf(third) + bytesOf(fourth), "abcd");
}

// Random sequences of operations against a plain byte model.
TEST(MemoryAtomList, RandomOperationsMatchModel)
{
  std::mt19937 rng(2024);
  auto pick = [&](unsigned lo, unsigned hi) { return std::uniform_int_distribution<unsigned>(lo, hi)(rng); };
  auto size = [&] {
    switch (pick(0, 3)) {
      case 0: return pick(0, 8);
      case 1: return pick(50, 200);
      case 2: return pick(8100, 8200);
      default: return pick(0, 30000);
    }
  };
  MemoryAtomList list;
  std::string model;
  MemoryAtomList side;
  std::string sideModel;
  for (int step = 0; step < 4000; ++step) {
    const unsigned n = size();
    const std::string data = pattern(n, static_cast<unsigned>(step));
    const unsigned op = pick(0, 13);
    SCOPED_TRACE(::testing::Message() << "op " << op << " n " << n);
    switch (op) {
      case 0:
        list.push_back(data.data(), n);
        model += data;
        break;
      case 1:
        list.push_front(data.data(), n);
        model.insert(0, data);
        break;
      case 2: {
        list.push_back(n);
        auto it = list.end();
        it -= n;
        ASSERT_EQ(it.write(data.data(), n), n);
        model += data;
        break;
      }
      case 3: {
        std::string out(n, '\0');
        const unsigned k = list.pop_front(out.data(), n);
        ASSERT_EQ(k, std::min<std::size_t>(n, model.size()));
        ASSERT_EQ(out.substr(0, k), model.substr(0, k));
        model.erase(0, k);
        break;
      }
      case 4: {
        std::string out(n, '\0');
        const unsigned k = list.pop_back(out.data(), n);
        ASSERT_EQ(out.substr(0, k), model.substr(model.size() - k));
        model.erase(model.size() - k);
        break;
      }
      case 5: {
        const unsigned k = list.pop_front(side, n);
        sideModel += model.substr(0, k);
        model.erase(0, k);
        break;
      }
      case 6: {
        const unsigned k = list.pop_back(side, n);
        sideModel += model.substr(model.size() - k);
        model.erase(model.size() - k);
        break;
      }
      case 7:
        if (pick(0, 1)) {
          list.push_back(side);
          model += sideModel;
        } else {
          list.push_front(side);
          model.insert(0, sideModel);
        }
        sideModel.clear();
        break;
      case 8: {
        const bool front = pick(0, 1);
        const unsigned k = front ? list.pop_front(n) : list.pop_back(n);
        ASSERT_EQ(k, std::min<std::size_t>(n, model.size()));
        model.erase(front ? 0 : model.size() - k, k);
        break;
      }
      case 9: {
        MemoryAtomList view;
        const unsigned k = list.peek_front(view, n);
        ASSERT_EQ(bytesOf(view), model.substr(0, k));
        break;
      }
      case 10: {
        list << data;
        model += std::string("\0\0\0\0", 4) + data;
        model[model.size() - n - 4] = static_cast<char>(n);
        model[model.size() - n - 3] = static_cast<char>(n >> 8);
        model[model.size() - n - 2] = static_cast<char>(n >> 16);
        break;
      }
      case 11: {
        if (model.empty()) break;
        const unsigned at = pick(0, static_cast<unsigned>(model.size() - 1));
        const unsigned k = position(list, at).write(data.data(), n);
        ASSERT_EQ(k, std::min<std::size_t>(n, model.size() - at));
        model.replace(at, k, data.substr(0, k));
        break;
      }
      case 12:
        MemoryAtomList::TakeFreshMemoryAtomAllocator();
        break;
      default: {
        MemoryAtomList copy(list);
        list = copy;  // hand-over of a view: same bytes, new slices
        break;
      }
    }
    ASSERT_EQ(list.size(), model.size()) << "step " << step;
    ASSERT_EQ(side.size(), sideModel.size()) << "step " << step;
    ASSERT_TRUE(sound(list)) << "step " << step;
    ASSERT_TRUE(sound(side)) << "step " << step;
    if (step % 7 == 0 || list.size() < 20000) {
      ASSERT_EQ(bytesOf(list), model) << "step " << step;
      ASSERT_EQ(bytesOf(side), sideModel) << "step " << step;
    }
  }
}

}  // namespace
