#include "domainmodel/DO_Binder.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/SyncDO_Callbacks.h"
#include "log/LogLevels.h"
#include "support/LogCapture.h"
#include "support/MainThreadQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using application::dm::DO_Binder;
using application::dm::DomainObject;
using application::dm::DomainObjectTraits;
using application::dm::SyncDO_Callbacks;
using application::testing::MainThreadQueue;
using norvale::testing::LogCapture;

struct Thing : DomainObjectTraits<application::dm::LocalObject> {};

struct Viewer : hx::delegate::CallBack {
  ~Viewer() override { disconnect_all(); }
  void changed() { ++calls; }
  int calls = 0;
  SmartPtr<Thing> slot;
};

TEST(DomainObject, BaseAndKindDefaults)
{
  MainThreadQueue main;
  SmartPtr<DomainObject> base(new DomainObject());
  EXPECT_EQ(base->getBehaviour(), 0);
  EXPECT_EQ(base->getType(), "unknown type");
  EXPECT_EQ(base->getVersion(), "");
  EXPECT_EQ(base->getIdentity(), "unknown");
  EXPECT_EQ(base->serviceRepository(), nullptr);
  EXPECT_EQ(base->repository(), nullptr);
  EXPECT_FALSE(base->isCreationDone());
  EXPECT_FALSE(base->isShutdownBegun());

  SmartPtr<DomainObject> stored(new DomainObjectTraits<application::dm::ServerStoredObject>());
  EXPECT_EQ(stored->getBehaviour(), 3);
  EXPECT_EQ(stored->getType(), "DomainObjectTraits");
  EXPECT_EQ(stored->getVersion(), "1.0");
  stored->onCreationDone();
  EXPECT_TRUE(stored->isLive());
  stored->onShutdownBegin();
  EXPECT_FALSE(stored->isLive());
}

class SlotBinders : public ::testing::Test {
protected:
  MainThreadQueue main;
  DO_Binder binder;
  Viewer viewer;
  SmartPtr<Thing> a{new Thing()};
  SmartPtr<Thing> b{new Thing()};

  void exchange(const SmartPtr<Thing>& found)
  {
    binder.bindExchangeAndSubscribeDO(&viewer.slot, &viewer, &Viewer::changed)(found);
  }
  void clear() { binder.bindClearAndUnsubscribeDO(&viewer.slot, &viewer, &Viewer::changed)(hx::sl_TimeOut); }
  // The viewer's calls caused by a change of `object`, delivered from the queue.
  int callsAfterChangeOf(const SmartPtr<Thing>& object)
  {
    const int before = viewer.calls;
    object->notifyChange();
    main.drain();
    return viewer.calls - before;
  }
};

TEST_F(SlotBinders, TheObjectAlreadyInTheSlotNeitherReconnectsNorNotifies)
{
  exchange(a);
  main.drain();
  ASSERT_EQ(viewer.calls, 1);
  exchange(a);
  EXPECT_EQ(main.pending(), 0u);
  EXPECT_EQ(a->changeSignal().GetNumberConnectedSlots(), 1u);
  EXPECT_EQ(viewer.calls, 1);
}

TEST_F(SlotBinders, ReplacingMovesTheSubscriptionAndTheNewObjectNotifiesOnceFromTheQueue)
{
  exchange(a);
  main.drain();
  viewer.calls = 0;
  exchange(b);
  EXPECT_EQ(viewer.slot, b);
  EXPECT_EQ(viewer.calls, 0) << "never inside the call";
  ASSERT_EQ(main.pending(), 1u);
  main.drain();
  EXPECT_EQ(viewer.calls, 1);
  EXPECT_EQ(callsAfterChangeOf(a), 0);
  EXPECT_EQ(callsAfterChangeOf(b), 1);
}

TEST_F(SlotBinders, ClearingAFilledSlotRunsTheHandlerNowAndOnceMoreFromTheQueue)
{
  exchange(a);
  main.drain();
  viewer.calls = 0;
  clear();
  EXPECT_FALSE(viewer.slot);
  EXPECT_EQ(viewer.calls, 1);
  ASSERT_TRUE(main.runOne());
  EXPECT_EQ(viewer.calls, 2);
  EXPECT_FALSE(main.runOne());
  EXPECT_EQ(callsAfterChangeOf(a), 0);

  clear();
  EXPECT_EQ(viewer.calls, 2) << "an empty slot is left alone";
  EXPECT_EQ(main.pending(), 0u);
}

TEST_F(SlotBinders, SetAndClearRunTheHandlerOnceFromTheQueueAndNeverSubscribe)
{
  auto set = binder.bindSetDO(&viewer.slot, &viewer, &Viewer::changed);
  auto clearOnly = binder.bindClearDO(&viewer.slot, &viewer, &Viewer::changed);
  set(a);
  EXPECT_EQ(viewer.slot, a);
  EXPECT_EQ(viewer.calls, 0);
  main.drain();
  EXPECT_EQ(viewer.calls, 1);
  EXPECT_EQ(a->changeSignal().GetNumberConnectedSlots(), 0u);
  EXPECT_EQ(callsAfterChangeOf(a), 0);

  set(a);
  EXPECT_EQ(main.pending(), 0u);

  clearOnly(hx::sl_KeyMissing);
  EXPECT_FALSE(viewer.slot);
  EXPECT_EQ(viewer.calls, 1);
  main.drain();
  EXPECT_EQ(viewer.calls, 2);
  clearOnly(hx::sl_KeyMissing);
  EXPECT_EQ(main.pending(), 0u);
}

TEST_F(SlotBinders, ACallbackOutlivingItsReceiverDoesNothing)
{
  auto* gone = new Viewer();
  auto set = binder.bindSetDO(&gone->slot, gone, &Viewer::changed);
  delete gone;
  set(a);
  EXPECT_EQ(main.pending(), 0u);
}

std::string withoutLineEnd(std::string text)
{
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

TEST(DO_Binder, LogErrorWritesOneGermanLineWithTheErrorNameThenCallsTheCallback)
{
  MainThreadQueue main;
  LogCapture log;
  std::vector<hx::ErrorID> passed;
  auto callback = DO_Binder::bindLogError("Inquiry~42", "findInquiry", [&](hx::ErrorID e) { passed.push_back(e); });
  callback(hx::sl_TimeOut);
  const auto lines = log.take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, hx::LogError);
  const std::string expected =
      "Zugriff auf Object 'Inquiry~42' mit der Methode 'findInquiry' im Repository schlug fehl: sl_TimeOut";
  const std::string text = withoutLineEnd(lines[0].text);
  ASSERT_GE(text.size(), expected.size());
  EXPECT_EQ(text.substr(text.size() - expected.size()), expected);
  EXPECT_NE(text.find("libs/application/src/domainmodel/DO_Binder(221)"), std::string::npos) << text;
  EXPECT_EQ(passed, std::vector<hx::ErrorID>{hx::sl_TimeOut});

  DO_Binder::bindLogError("Inquiry~42", "findInquiry", {})(hx::sl_KeyMissing);
  EXPECT_EQ(log.take().size(), 1u) << "an empty callback is skipped, the line still written";
}

TEST(DO_Binder, LogWarningWritesNothingAndCallsTheCallback)
{
  MainThreadQueue main;
  LogCapture log;
  std::vector<hx::ErrorID> passed;
  DO_Binder::bindLogWarning("Inquiry~42", "findInquiry", [&](hx::ErrorID e) { passed.push_back(e); })(hx::sl_TimeOut);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(passed, std::vector<hx::ErrorID>{hx::sl_TimeOut});
}

struct JoinOutcome {
  int successes = 0;
  std::vector<hx::ErrorID> errors;
  std::vector<SmartPtr<DomainObject>> delivered;
};

struct Find {
  SyncDO_Callbacks::ObjectCallback success;
  boost::function<void(hx::ErrorID)> error;
};

// A joiner over `count` finds whose maker has already let it go.
std::vector<Find> joinFinds(JoinOutcome& outcome, int count)
{
  SmartPtr<SyncDO_Callbacks> joiner(new SyncDO_Callbacks([&outcome] { ++outcome.successes; },
                                                         [&outcome](hx::ErrorID e) { outcome.errors.push_back(e); }));
  std::vector<Find> finds;
  for (int i = 0; i < count; ++i)
    finds.push_back({joiner->bindSuccess([&outcome](const SmartPtr<DomainObject>& o) { outcome.delivered.push_back(o); }),
                     joiner->bindError()});
  return finds;
}

TEST(SyncDO_Callbacks, ThreeSuccessfulFindsGiveOneFinalSuccessAfterTheThird)
{
  MainThreadQueue main;
  JoinOutcome outcome;
  std::vector<Find> finds = joinFinds(outcome, 3);
  std::vector<SmartPtr<DomainObject>> objects;
  for (int i = 0; i < 3; ++i) objects.emplace_back(new DomainObject());
  finds[0].success(objects[0]);
  finds[1].success(objects[1]);
  EXPECT_EQ(outcome.successes, 0);
  finds[2].success(objects[2]);
  EXPECT_EQ(outcome.successes, 1);
  EXPECT_TRUE(outcome.errors.empty());
  EXPECT_EQ(outcome.delivered, objects);
  // Settled and released: late answers reach nothing.
  finds[2].success(objects[2]);
  EXPECT_EQ(outcome.successes, 1);
}

TEST(SyncDO_Callbacks, TheFirstErrorIsTheFinalOne)
{
  MainThreadQueue main;
  JoinOutcome outcome;
  std::vector<Find> finds = joinFinds(outcome, 3);
  finds[0].success(SmartPtr<DomainObject>(new DomainObject()));
  finds[1].error(hx::sl_KeyMissing);
  EXPECT_TRUE(outcome.errors.empty());
  finds[2].error(hx::sl_TimeOut);
  EXPECT_EQ(outcome.errors, std::vector<hx::ErrorID>{hx::sl_KeyMissing});
  EXPECT_EQ(outcome.successes, 0);
  EXPECT_EQ(outcome.delivered.size(), 1u);
}

TEST(SyncDO_Callbacks, AListFindIsSettledByItsSuccessAlone)
{
  MainThreadQueue main;
  int successes = 0;
  SmartPtr<SyncDO_Callbacks> joiner(new SyncDO_Callbacks([&] { ++successes; }, {}));
  SmartPtr<SyncDO_Callbacks::ObjectList> seen;
  auto list = joiner->bindDOsSuccessOnly([&](const SmartPtr<SyncDO_Callbacks::ObjectList>& l) { seen = l; });
  joiner.reset();
  SmartPtr<SyncDO_Callbacks::ObjectList> objects(new SyncDO_Callbacks::ObjectList());
  objects->push_back(SmartPtr<DomainObject>(new DomainObject()));
  list(objects);
  EXPECT_EQ(seen, objects);
  EXPECT_EQ(successes, 1);
}

}  // namespace
