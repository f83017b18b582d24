// The self-releasing observer of one domain object: it runs its handler for
// the state at its making and at each change until the handler says done,
// lives on its own meanwhile and lets go of itself then.
#include "domainmodel/DO_Observer.h"
#include "domainmodel/DomainObject.h"
#include "support/MainThreadQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

using application::dm::DO_Observer;
using application::testing::MainThreadQueue;

struct ObservedThing : application::dm::DomainObjectTraits<application::dm::LocalObject> {};

TEST(DO_Observer, RunsForTheCurrentStateAndEachChangeUntilDoneThenLetsGoOfItself)
{
  MainThreadQueue main;
  const SmartPtr<ObservedThing> thing(new ObservedThing);
  int calls = 0;
  // Shared with the handler: its count tells whether the observer lives.
  const auto token = std::make_shared<int>(0);
  DO_Observer::create(thing.get(), [&calls, token](bool* done) { *done = ++calls == 3; });
  EXPECT_EQ(token.use_count(), 2) << "nobody but the observer holds it";
  EXPECT_EQ(calls, 0);
  main.drain();
  EXPECT_EQ(calls, 1);
  for (int expected : {2, 3, 3}) {
    thing->notifyChange();
    main.drain();
    EXPECT_EQ(calls, expected);
  }
  EXPECT_EQ(token.use_count(), 1) << "the observer and its handler are gone";
}

TEST(DO_Observer, MakesNoneWithoutObjectOrHandler)
{
  MainThreadQueue main;
  const SmartPtr<ObservedThing> thing(new ObservedThing);
  EXPECT_FALSE(DO_Observer::create(nullptr, [](bool*) {}));
  EXPECT_FALSE(DO_Observer::create(thing.get(), DO_Observer::Handler()));
  EXPECT_EQ(thing->changeSignal().GetNumberConnectedSlots(), 0u);
}

// Where no queue takes the announcement, the handler runs inside create;
// one done at once must not end the observer under create's feet.
TEST(DO_Observer, AHandlerDoneAtOnceInsideTheMakingLeavesAHealthyObserver)
{
  int calls = 0;
  bool waiting = true;
  std::thread bare([&] {
    const SmartPtr<ObservedThing> thing(new ObservedThing);
    const SmartPtr<DO_Observer> observer = DO_Observer::create(thing.get(), [&calls](bool*) { ++calls; });
    waiting = observer && observer->isWaiting();
    thing->notifyChange();
  });
  bare.join();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(waiting);
}

}  // namespace
