#include "presentation/SerializationContext.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using sl::IExternizable;
using sl::SerializationContext;
using sl::ThreadSpecificSerializationContext;

// The context only compares object addresses.
int gObjects[3];
const IExternizable* const P = reinterpret_cast<const IExternizable*>(&gObjects[0]);
const IExternizable* const Q = reinterpret_cast<const IExternizable*>(&gObjects[1]);
const IExternizable* const R = reinterpret_cast<const IExternizable*>(&gObjects[2]);

// Runs the body with the given object stack on this thread's context and
// restores the stack afterwards.
template <class F>
void withStack(std::vector<const IExternizable*> stack, F body)
{
  SerializationContext& context = SerializationContext::GetSerializationContext();
  for (auto* object : stack) context.PushCurrentObject(object);
  body(context);
  for (std::size_t i = 0; i < stack.size(); ++i) context.PopCurrentObject();
}

TEST(SerializationContext, ParentsFollowTheObjectStack)
{
  struct Case {
    std::vector<const IExternizable*> stack;
    const IExternizable* asked;
    const IExternizable* parent;
    int parents;
  };
  const Case cases[] = {
      {{}, P, nullptr, -1},  {{P}, P, nullptr, -1}, {{P}, R, P, 0},
      {{P, Q}, Q, P, 0},     {{P, Q}, R, Q, 1},     {{P, Q}, P, Q, 1},
  };
  for (const Case& c : cases) {
    withStack(c.stack, [&](SerializationContext&) {
      EXPECT_EQ(SerializationContext::GetCurrentParent(c.asked), c.parent) << c.stack.size();
      EXPECT_EQ(SerializationContext::GetNumberParents(c.asked), c.parents) << c.stack.size();
      EXPECT_EQ(SerializationContext::GetCurrentObject(), c.stack.empty() ? nullptr : c.stack.back());
    });
  }
}

TEST(SerializationContext, DistanceFromTheTopOfTheInnermostEntry)
{
  withStack({P, Q, P}, [](SerializationContext& context) {
    EXPECT_EQ(context.hasObjectInParentContextStack(P), 0);
    EXPECT_EQ(context.hasObjectInParentContextStack(Q), 1);
    EXPECT_EQ(context.hasObjectInParentContextStack(R), -1);
  });
  withStack({}, [](SerializationContext& context) { EXPECT_EQ(context.hasObjectInParentContextStack(P), -1); });
}

TEST(SerializationContext, ChannelIsMinusTwoWithoutAReceivedCall)
{
  SerializationContext& context = SerializationContext::GetSerializationContext();
  EXPECT_EQ(context.GetCurrentChannel(), -2);
  context.PushChannel(7);
  context.PushChannel(9);
  EXPECT_EQ(context.GetCurrentChannel(), 9);
  context.PopChannel();
  EXPECT_EQ(context.GetCurrentChannel(), 7);
  context.PopChannel();
  EXPECT_EQ(context.GetCurrentChannel(), -2);
}

TEST(SerializationContext, WritingMessagesArePooledByDepthAndCleared)
{
  SerializationContext& context = SerializationContext::GetSerializationContext();
  sl::XmlMessage* outer = context.PushSerializingMessage();
  outer->WriteSignedInt(5);
  sl::XmlMessage* inner = context.PushSerializingMessage();
  EXPECT_NE(outer, inner);
  EXPECT_EQ(context.mWritingDepth, 2);
  context.PopSerializingMessage();
  context.PopSerializingMessage();
  EXPECT_EQ(context.mWritingDepth, 0);

  sl::XmlMessage* again = context.PushSerializingMessage();
  EXPECT_EQ(again, outer);
  const sl::XmlMessage fresh;
  std::ostringstream written, empty;
  again->operator<<(written);
  fresh.operator<<(empty);
  EXPECT_EQ(written.str(), empty.str());
  context.PopSerializingMessage();
  EXPECT_EQ(context.mWritingPool.size(), 2u);
}

TEST(SerializationContext, PushingWithALabelCountsAndSetsIt)
{
  SerializationContext& context = SerializationContext::GetSerializationContext();
  sl::AddressLabel* label = reinterpret_cast<sl::AddressLabel*>(&gObjects[0]);
  // The count lives as long as the pooled message: earlier writes of this
  // thread may have raised it, so each hand-out is checked to add one.
  sl::XmlMessage* message = context.PushSerializingMessage(label);
  EXPECT_EQ(message->getDestinationLabel(), label);
  const std::int32_t first = message->getLabelCount();
  EXPECT_GE(first, 1);
  context.PopSerializingMessage();
  sl::XmlMessage* again = context.PushSerializingMessage(label);
  EXPECT_EQ(again, message);
  EXPECT_EQ(again->getLabelCount(), first + 1);
  context.PopSerializingMessage();
  // Without a label the count stays.
  EXPECT_EQ(context.PushSerializingMessage()->getLabelCount(), first + 1);
  context.PopSerializingMessage();
}

TEST(SerializationContext, BitArrayWidthOnlyGrowsInStepsOf64)
{
  // A thread of its own, so the width starts at 0.
  std::thread([] {
    SerializationContext& context = SerializationContext::GetSerializationContext();
    EXPECT_EQ(context.mBitArrayRows, 0u);
    struct Step {
      unsigned asked;
      int width;
    };
    for (Step step : {Step{10, 64}, Step{100, 128}, Step{10, 128}}) {
      sl::StatBitArrayContext scope(step.asked);
      hx::StatBitArray* array = scope.array();
      EXPECT_EQ(array->width(), step.width) << step.asked;
      EXPECT_EQ(array->height(), 1);
      EXPECT_EQ(array->sumSetPositions(), 0u) << "pooled arrays come back cleared";
      array->Set(3u, 0u);
      array->Set(static_cast<unsigned>(step.width - 1), 0u);
    }
    EXPECT_EQ(context.mBitArrayPool.size(), 1u);
    // Nested scopes take separate arrays.
    sl::StatBitArrayContext first(1);
    sl::StatBitArrayContext second(1);
    EXPECT_NE(first.array(), second.array());
    EXPECT_EQ(context.mBitArraysInUse, 2u);
  }).join();
}

TEST(SerializationContext, OneContextPerThreadRemovedWhenTheThreadEnds)
{
  SerializationContext* mine = &SerializationContext::GetSerializationContext();
  EXPECT_EQ(&SerializationContext::GetSerializationContext(), mine);
  SerializationContext* theirs = nullptr;
  pthread_t id{};
  std::thread worker([&] {
    theirs = &SerializationContext::GetSerializationContext();
    EXPECT_EQ(&SerializationContext::GetSerializationContext(), theirs);
    id = pthread_self();
    EXPECT_TRUE(ThreadSpecificSerializationContext::contains(id));
  });
  worker.join();
  EXPECT_NE(theirs, nullptr);
  EXPECT_NE(theirs, mine);
  EXPECT_FALSE(ThreadSpecificSerializationContext::contains(id));
  EXPECT_TRUE(ThreadSpecificSerializationContext::contains(pthread_self()));
}

TEST(SerializationContext, ThreadSignalAddsAndRemovesEntries)
{
  ThreadSpecificSerializationContext::Init();
  EXPECT_TRUE(ThreadSpecificSerializationContext::contains(pthread_self()));
  std::thread([] {
    const pthread_t self = pthread_self();
    ThreadSpecificSerializationContext::ManageThreadStates(self, hx::threading::Thread::STATE_RUNNING);
    EXPECT_TRUE(ThreadSpecificSerializationContext::contains(self));
    ThreadSpecificSerializationContext::ManageThreadStates(self, hx::threading::Thread::STATE_CREATED);
    EXPECT_TRUE(ThreadSpecificSerializationContext::contains(self));
    ThreadSpecificSerializationContext::ManageThreadStates(self, hx::threading::Thread::STATE_FINISHED);
    EXPECT_FALSE(ThreadSpecificSerializationContext::contains(self));
    // A later use makes a fresh one.
    SerializationContext::GetSerializationContext();
    EXPECT_TRUE(ThreadSpecificSerializationContext::contains(self));
  }).join();

  SerializationContext& before = SerializationContext::GetSerializationContext();
  before.PushChannel(4);
  ThreadSpecificSerializationContext::Exit();
  EXPECT_EQ(ThreadSpecificSerializationContext::size(), 0u);
  // The slot of the old context is not used after Exit.
  EXPECT_EQ(SerializationContext::GetSerializationContext().GetCurrentChannel(), -2);
}

TEST(SerializationContext, ValueFunctionsRoundTrip)
{
  const std::map<std::string, int> value{{"a", 1}, {"b", 2}};
  auto package = sl::asUrpXml(value);
  EXPECT_EQ(SerializationContext::GetSerializationContext().mWritingDepth, 0);
  std::map<std::string, int> back;
  sl::asNative(back, package->mXml, package->mBinary, {});
  EXPECT_EQ(back, value);
  EXPECT_EQ(SerializationContext::GetSerializationContext().mReadingDepth, 0);

  const std::string text = sl::asXmlString(value);
  std::map<std::string, int> fromText;
  sl::asNative(fromText, text.c_str(), nullptr, 0, {});
  EXPECT_EQ(fromText, value);
}

}  // namespace
