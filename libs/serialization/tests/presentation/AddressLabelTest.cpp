#include "presentation/AddressLabel.h"

#include "graphic/Point.h"
#include "graphic/StatBitArray.h"
#include "presentation/SerializationContext.h"
#include "support/LogCapture.h"
#include "support/RemoteObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using norvale::testing::LogCapture;
using sl::AddressLabel;
using sl::testing::Widget;

hx::StatBitArray channels(std::initializer_list<int> ids, int width = 64)
{
  hx::StatBitArray bits(hx::Point(width, 1));
  for (int id : ids) bits.Set(static_cast<unsigned>(id), 0u);
  return bits;
}

std::string printed(const AddressLabel& label)
{
  std::ostringstream os;
  os << label;
  return os.str();
}

TEST(AddressLabelPaths, SplitFlipAndSegments)
{
  struct Split {
    const char* path;
    const char* location;
    const char* name;
  };
  for (const Split& c : {Split{"a/b/x", "a/b/", "x"}, Split{"x", "", "x"}, Split{"a/", "a/", ""}}) {
    std::string location = "stale";
    std::string name = "stale";
    AddressLabel::SplitPath(location, name, c.path);
    EXPECT_EQ(location, c.location) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
  }
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"a/b/x", "x/b/a/"}, Case{"/a//b/", "b/a/"}, Case{"", ""}})
    EXPECT_EQ(AddressLabel::FlipPath(c.in), c.out) << c.in;
  for (const Case& c : {Case{"a/b", "a/"}, Case{"ab", ""}, Case{"", ""}})
    EXPECT_EQ(AddressLabel::GetFirstPathSegment(c.in), c.out) << c.in;
  for (const Case& c : {Case{"a/b", "b"}, Case{"ab", "ab"}, Case{"", ""}})
    EXPECT_EQ(AddressLabel::CutPrefixPathSegment(c.in), c.out) << c.in;
  EXPECT_EQ(AddressLabel::CutPrefixPathSegment("srv/", "srv/a/b"), "a/b");
  EXPECT_EQ(AddressLabel::CutPrefixPathSegment("srv/", "srvx"), "srvx");
  EXPECT_EQ(AddressLabel::MergePath("a/", "b"), "a/b");
}

TEST(AddressLabelPaths, NormalizeRemovesDetoursOnly)
{
  struct Case {
    const char* path;
    const char* segment;
    const char* result;
  };
  for (const Case& c : {Case{"a/b/a/d/", "b/", "a/d/"}, Case{"a/b/x/", "b/", "a/b/x/"}, Case{"a/x/", "b/", ""},
                        Case{"", "b/", ""}, Case{"x/b/yz/", "b/", "x/b/yz/"}, Case{"b/a/", "b/", "b/a/"},
                        Case{"c/a/b/a/c/d/", "b/", "c/d/"}})
    EXPECT_EQ(AddressLabel::NormalizePath(c.path, c.segment), c.result) << c.path << " " << c.segment;
}

TEST(AddressLabelPaths, NormalizeOfAVeryLongRouteNeedsNoDeepStack)
{
  // Each step back undoes one step forward: s0/s1/…/s599/b/s599/…/s2/x/
  // ends at s0/s1/s2/x/, where the route turned.
  std::string path;
  for (int i = 0; i < 600; ++i) path += "s" + std::to_string(i) + "/";
  path += "b/";
  for (int i = 599; i >= 2; --i) path += "s" + std::to_string(i) + "/";
  path += "x/";
  EXPECT_EQ(AddressLabel::NormalizePath(path, "b/"), "s0/s1/s2/x/");
}

TEST(AddressLabelPaths, Validity)
{
  struct Case {
    const char* text;
    bool location;
    bool path;
    bool name;
  };
  for (const Case& c : {Case{"", true, true, false}, Case{"a/b/", true, true, false}, Case{"a/b", false, true, false},
                        Case{"a|b/", false, false, false}, Case{"ab", false, true, true}, Case{"a<b", false, false, false},
                        Case{"a\\b", false, false, false}}) {
    EXPECT_EQ(AddressLabel::IsValidLocation(c.text), c.location) << c.text;
    EXPECT_EQ(AddressLabel::IsValidPath(c.text), c.path) << c.text;
    EXPECT_EQ(AddressLabel::IsValidName(c.text), c.name) << c.text;
  }
}

TEST(AddressLabelIds, FirstIdIsOneAndBlocksCountOnTheirOwn)
{
  EXPECT_EQ(AddressLabel::CreateTransactionId(), 1u);
  EXPECT_EQ(AddressLabel::CreateTransactionIdBlock(10), 0u);
  EXPECT_EQ(AddressLabel::CreateTransactionIdBlock(10), 10u);
  EXPECT_EQ(AddressLabel::CreateTransactionId(), 2u);
}

TEST(AddressLabelIds, EightThreadsNeverShareAnId)
{
  constexpr int kThreads = 8;
  constexpr int kEach = 5000;
  std::vector<std::vector<std::uint32_t>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&ids, t] {
      for (int i = 0; i < kEach; ++i) ids[t].push_back(AddressLabel::CreateTransactionId());
    });
  for (auto& thread : threads) thread.join();
  std::set<std::uint32_t> all;
  for (const auto& list : ids) all.insert(list.begin(), list.end());
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
}

TEST(AddressLabelDestinations, Table)
{
  const hx::StatBitArray set04 = channels({0, 4});
  struct Case {
    const char* what;
    AddressLabel label;
    std::vector<int> destinations;  // of channels 0..7
    int single;
  };
  AddressLabel excludedSelf(3);
  excludedSelf.ExcludeChannel(3);
  AddressLabel allButOne(-1);
  allButOne.ExcludeChannel(2);
  AddressLabel setMinus(set04, 0u);
  setMinus.ExcludeChannel(4);
  std::vector<Case> cases;
  cases.push_back({"all channels", AddressLabel(-1), {0, 1, 2, 3, 4, 5, 6, 7}, -1});
  cases.push_back({"all, one excluded", allButOne, {0, 1, 2, 3, 4, 5, 6, 7}, -1});
  cases.push_back({"channel 3 excluded", excludedSelf, {}, -2});
  cases.push_back({"a set", AddressLabel(set04, 0u), {0, 4}, -2});
  cases.push_back({"a set minus 4", setMinus, {0}, -2});
  cases.push_back({"none", AddressLabel(), {}, -2});
  for (const Case& c : cases) {
    std::vector<int> got;
    for (int ch = 0; ch < 8; ++ch)
      if (c.label.IsDestination(ch)) got.push_back(ch);
    EXPECT_EQ(got, c.destinations) << c.what;
    EXPECT_EQ(c.label.GetSingleCastAddress(), c.single) << c.what;
  }
}

TEST(AddressLabelDestinations, CopyLeavesTransportAssignmentTakesIt)
{
  Widget object;
  AddressLabel label;
  label.mMethod = "TwoArgs";
  ASSERT_TRUE(label.FinishAddressLabel(&object, nullptr));
  ASSERT_TRUE(label.mTransportProperties);
  EXPECT_EQ(label.GetSingleCastAddress(), -1);
  const AddressLabel copy(label);
  EXPECT_FALSE(copy.mTransportProperties);
  EXPECT_EQ(copy.GetSingleCastAddress(), -1);
  AddressLabel assigned;
  assigned = label;
  EXPECT_TRUE(assigned.mTransportProperties);

  AddressLabel withSet(channels({1, 2}), 0u);
  const hx::StatBitArray* former = withSet.getChannelSet();
  withSet = AddressLabel(5);
  EXPECT_EQ(withSet.getChannelSet(), nullptr);
  // The set went back to the pool: the next one handed out is it.
  hx::StatBitArray* again = sl::AllocBitArray(1);
  EXPECT_EQ(again, former);
  EXPECT_EQ(again->sumSetPositions(), 0u);
  sl::ReleaseBitArray(again);
}

TEST(AddressLabelCompletion, EventsGoToSubscribersMinusTheExcluded)
{
  Widget object;
  AddressLabel none;
  none.mMethod = "OnValueEvent";
  EXPECT_FALSE(none.FinishAddressLabel(&object, nullptr));

  object.mSubscribers.Set(2, sl::SUBSCRIBERS);
  object.mSubscribers.Set(5, sl::SUBSCRIBERS);
  AddressLabel two;
  two.mMethod = "OnValueEvent";
  ASSERT_TRUE(two.FinishAddressLabel(&object, nullptr));
  EXPECT_TRUE(two.IsDestination(2));
  EXPECT_TRUE(two.IsDestination(5));
  EXPECT_FALSE(two.IsDestination(3));

  Widget other;
  other.mSubscribers.Set(5, sl::SUBSCRIBERS);
  other.mSubscribers.Set(7, sl::SUBSCRIBERS);
  AddressLabel minusFive;
  minusFive.mMethod = "OnValueEvent";
  minusFive.ExcludeChannel(5);
  ASSERT_TRUE(minusFive.FinishAddressLabel(&other, nullptr));
  EXPECT_FALSE(minusFive.IsDestination(5));
  EXPECT_TRUE(minusFive.IsDestination(7));
  other.mSubscribers.Reset(7, sl::SUBSCRIBERS);
  AddressLabel onlyFive;
  onlyFive.mMethod = "OnValueEvent";
  onlyFive.ExcludeChannel(5);
  EXPECT_FALSE(onlyFive.FinishAddressLabel(&other, nullptr));
}

TEST(AddressLabelCompletion, RequestsResponsesAndPrivateMethods)
{
  Widget object;
  object.mHomeChannel = 4;
  AddressLabel request;
  request.mMethod = "SetValueRequest";
  ASSERT_TRUE(request.FinishAddressLabel(&object, nullptr));
  EXPECT_EQ(request.GetSingleCastAddress(), 4);

  // A response without request channel goes back where the running call came from.
  const sl::MethodInfo* copy = object.getTypeInfo()->GetMethod("Copy");
  ASSERT_NE(copy, nullptr);
  {
    sl::ChannelScope channel(6);
    AddressLabel response;
    ASSERT_TRUE(response.FinishAddressLabel(&object, copy));
    EXPECT_EQ(response.GetSingleCastAddress(), 6);
  }
  object.mRequestChannel = 2;
  AddressLabel response;
  ASSERT_TRUE(response.FinishAddressLabel(&object, copy));
  EXPECT_EQ(response.GetSingleCastAddress(), 2);

  LogCapture log;
  AddressLabel secret(channels({1}), 0u);
  secret.mMethod = "PrivateCall";
  EXPECT_FALSE(secret.FinishAddressLabel(&object, nullptr));
  EXPECT_EQ(secret.getChannelSet(), nullptr);
  EXPECT_EQ(secret.GetSingleCastAddress(), -2);
  EXPECT_EQ(log.linesWith("prevent calling a private method remotly: 'PrivateCall'").size(), 1u);
}

TEST(AddressLabelCompletion, AddMethodNamesTheMemberAndTakesThePath)
{
  Widget object("dir/obj");
  AddressLabel label;
  const sl::MethodInfo* method = label.AddMethod(&Widget::OnValueEvent, &object);
  ASSERT_NE(method, nullptr);
  EXPECT_EQ(label.getMethod(), "OnValueEvent");
  EXPECT_EQ(label.getPath(), "dir/obj");
  AddressLabel base;
  EXPECT_EQ(base.AddMethod(&sl::IExternizable::Copy, nullptr), nullptr);
  EXPECT_EQ(base.AddMethod(&sl::IExternizable::Copy, &object)->mName, "Copy");
}

TEST(AddressLabelPrint, SetAndSingleForms)
{
  AddressLabel set(channels({0, 4}), 0u);
  set.mPath = "p";
  set.mMethod = "m";
  EXPECT_EQ(printed(set), "0x11, excluded: -2, p::m");
  AddressLabel single(3, "obj/x", "Call", true);
  EXPECT_EQ(printed(single), "single dest.: 3, excluded: -2, static obj/x::Call");
}

TEST(AddressLabelPool, WidthOnlyGrows)
{
  hx::StatBitArray* wide = sl::AllocBitArray(200);
  EXPECT_GE(wide->width(), 200);
  EXPECT_EQ(wide->height(), 1);
  sl::ReleaseBitArray(wide);
  hx::StatBitArray* again = sl::AllocBitArray(10);
  EXPECT_EQ(again, wide);
  EXPECT_GE(again->width(), 200);
  sl::ReleaseBitArray(again);
  sl::ReleaseBitArray(nullptr);
}

}  // namespace
