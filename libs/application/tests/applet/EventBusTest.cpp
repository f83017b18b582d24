// The event bus and its endpoints: what is ignored, the bounded histories,
// the look-ups, when postings arrive, and the two conditional postings.
#include "support/AppletTesting.h"

#include "presentation/applet/AppEvent.h"
#include "presentation/applet/AppStateMachine.h"
#include "support/LogCapture.h"

#include <QtStateMachine/QAbstractTransition>
#include <QtStateMachine/QState>

#include <thread>

namespace {

using namespace application;
using application::testing::AppletTest;
using application::testing::Probe;
using application::testing::settle;

using Numbered = AppEvent<CHANGE_MAIN_WINDOW_HEIGHT, int>;

// An event of any Qt type, for what the program never posts.
class RawEvent : public AbstractAppEvent {
public:
  explicit RawEvent(int type) : AbstractAppEvent(static_cast<AppEventName>(type)) {}
  RawEvent* clone() const override { return new RawEvent(*this); }
};

int numberOf(const QEvent* event)
{
  const auto* numbered = dynamic_cast<const Numbered*>(event);
  return numbered ? numbered->value1 : -1;
}

// Fires on nothing but records every event the machine tests it with.
class EventRecorder : public QAbstractTransition {
public:
  explicit EventRecorder(std::vector<int>* types) : mTypes(types) {}

protected:
  bool eventTest(QEvent* event) override
  {
    if (event->type() >= QEvent::User) mTypes->push_back(event->type());
    return false;
  }
  void onTransition(QEvent*) override {}

private:
  std::vector<int>* mTypes;
};

class EventBusTest : public AppletTest {};

TEST_F(EventBusTest, TypesOutsideTheApplicationRangeReachNoEndpointAndNotTheMachine)
{
  AppStateMachine machine;
  auto* only = new QState(&machine);
  std::vector<int> tested;
  only->addTransition(new EventRecorder(&tested));
  machine.setInitialState(only);
  machine.start();
  settle();
  ASSERT_TRUE(machine.isRunning());

  Probe probe(machine.eventBus());
  for (int type : {1000, 1055, 1012}) machine.eventBus()(boost::shared_ptr<AbstractAppEvent>(new RawEvent(type)));
  machine.eventBus().eventSignal()(boost::shared_ptr<QEvent>(new QEvent(static_cast<QEvent::Type>(1000))));
  settle();

  EXPECT_EQ(probe.seen, std::vector<int>{1012});
  EXPECT_EQ(probe.eventHistorySize(), 1u);
  EXPECT_EQ(tested, std::vector<int>{1012});
}

struct BoundCase {
  const char* who;
  unsigned bound;
};

TEST_F(EventBusTest, TheEventBeyondTheBoundDropsTheOldest)
{
  for (const BoundCase& c : {BoundCase{"endpoint", 20}, BoundCase{"bus", 50}}) {
    SCOPED_TRACE(c.who);
    EventBus bus(50);
    Probe probe(bus, 20);
    auto size = [&] { return c.bound == 20 ? probe.eventHistorySize() : bus.eventHistorySize(); };
    auto newestFirst = [&] {
      return c.bound == 20 ? probe.findNewestOf(UI_RESTORE) : bus.findNewestOf(UI_RESTORE);
    };
    bus(AppEvent<UI_RESTORE>::create());
    for (unsigned i = 1; i < c.bound; ++i) bus(Numbered::create(static_cast<int>(i)));
    EXPECT_EQ(size(), c.bound);
    EXPECT_NE(newestFirst(), nullptr);
    bus(Numbered::create(999));
    EXPECT_EQ(size(), c.bound);
    EXPECT_EQ(newestFirst(), nullptr);
    EXPECT_EQ(numberOf(c.bound == 20 ? probe.newestEvent() : bus.newestEvent()), 999);
    EXPECT_EQ(numberOf(c.bound == 20 ? probe.findNewestOf(CHANGE_MAIN_WINDOW_HEIGHT)
                                     : bus.findNewestOf(CHANGE_MAIN_WINDOW_HEIGHT)),
              999);
  }
}

TEST_F(EventBusTest, LookUpsFindTheNewestOrAllOldestFirst)
{
  EventBus bus(50);
  Probe probe(bus);
  EXPECT_EQ(probe.newestEvent(), nullptr);
  EXPECT_EQ(bus.newestEvent(), nullptr);
  bus(Numbered::create(1));
  bus(AppEvent<DONE_EVENT>::create());
  bus(Numbered::create(2));
  bus(AppEvent<CANCEL_EVENT>::create());

  EXPECT_EQ(numberOf(probe.findNewestOf(CHANGE_MAIN_WINDOW_HEIGHT)), 2);
  EXPECT_EQ(numberOf(bus.findNewestOf(CHANGE_MAIN_WINDOW_HEIGHT)), 2);
  EXPECT_EQ(probe.findNewestOf(UI_RESTORE), nullptr);
  EXPECT_EQ(bus.findNewestOf(UI_RESTORE), nullptr);
  EXPECT_EQ(probe.newestEvent()->type(), static_cast<QEvent::Type>(CANCEL_EVENT));

  const std::list<const QEvent*> all = bus.findAllOf(CHANGE_MAIN_WINDOW_HEIGHT);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(numberOf(all.front()), 1);
  EXPECT_EQ(numberOf(all.back()), 2);
  EXPECT_TRUE(bus.findAllOf(UI_RESTORE).empty());
}

TEST_F(EventBusTest, AnEndpointsPostingArrivesLaterAtEveryEndpointAndLeavesTheBusHistoryAlone)
{
  EventBus bus(50);
  Probe poster(bus);
  Probe other(bus);
  poster.post2EventBus(AppEvent<UI_RESTORE>::create());
  EXPECT_TRUE(poster.seen.empty());
  EXPECT_TRUE(other.seen.empty());

  settle();
  EXPECT_EQ(poster.seen, std::vector<int>{UI_RESTORE});
  EXPECT_EQ(other.seen, std::vector<int>{UI_RESTORE});
  EXPECT_NE(poster.findNewestOf(UI_RESTORE), nullptr);
  EXPECT_EQ(bus.eventHistorySize(), 0u);
  // Every receiver shares the one object.
  EXPECT_EQ(poster.findNewestOf(UI_RESTORE), other.findNewestOf(UI_RESTORE));
}

TEST_F(EventBusTest, TheBusItselfRecordsAndEmitsAtOnce)
{
  EventBus bus(50);
  Probe probe(bus);
  bus(AppEvent<UI_RESTORE>::create());
  EXPECT_EQ(probe.seen, std::vector<int>{UI_RESTORE});
  EXPECT_EQ(bus.eventHistorySize(), 1u);
  settle();
  EXPECT_EQ(probe.seen.size(), 1u);
}

TEST_F(EventBusTest, APostingInsideTheHookArrivesAfterTheHookReturned)
{
  EventBus bus(50);
  Probe poster(bus);
  Probe other(bus);
  poster.react = [&](const boost::shared_ptr<QEvent>& event) {
    if (event->type() == static_cast<QEvent::Type>(UI_RESTORE)) {
      poster.post2EventBus(AppEvent<DONE_EVENT>::create());
      EXPECT_EQ(poster.seen.back(), UI_RESTORE);
    }
  };
  bus(AppEvent<UI_RESTORE>::create());
  EXPECT_EQ(poster.seen, std::vector<int>{UI_RESTORE});
  settle();
  EXPECT_EQ(poster.seen, (std::vector<int>{UI_RESTORE, DONE_EVENT}));
  EXPECT_EQ(other.seen, (std::vector<int>{UI_RESTORE, DONE_EVENT}));
  EXPECT_FALSE(poster.nested);
}

struct LastTypeCase {
  const char* what;
  std::vector<AppEventName> postings;
  int errorsArriving;
};

TEST_F(EventBusTest, PostingUnlessTheLastPostingHadTheSameName)
{
  const LastTypeCase cases[] = {
      {"two errors in a row", {CONNECTION_ERROR, CONNECTION_ERROR}, 1},
      {"a success between them", {CONNECTION_ERROR, CONNECTION_SUCCESS, CONNECTION_ERROR}, 2},
  };
  for (const LastTypeCase& c : cases) {
    SCOPED_TRACE(c.what);
    EventBus bus(50);
    Probe poster(bus);
    Probe other(bus);
    for (AppEventName name : c.postings) {
      if (name == CONNECTION_ERROR)
        poster.post2EventBusIfLastEventNotOfType(AppEvent<CONNECTION_ERROR>::create());
      else
        poster.post2EventBusIfLastEventNotOfType(AppEvent<CONNECTION_SUCCESS>::create());
    }
    settle();
    EXPECT_EQ(std::count(other.seen.begin(), other.seen.end(), CONNECTION_ERROR), c.errorsArriving);
  }
}

TEST_F(EventBusTest, TheVeryFirstPostingCountsFromTheLastReset)
{
  EventBus bus(50);
  Probe poster(bus);
  poster.post2EventBusIfVeryFirstEvent(AppEvent<CLOSE_VIEW_EVENT>::create());
  poster.post2EventBusIfVeryFirstEvent(AppEvent<CLOSE_VIEW_EVENT>::create());
  settle();
  EXPECT_EQ(poster.seen.size(), 1u);
  poster.resetSentEventCounter();
  poster.post2EventBusIfVeryFirstEvent(AppEvent<CLOSE_VIEW_EVENT>::create());
  settle();
  EXPECT_EQ(poster.seen.size(), 2u);
}

TEST_F(EventBusTest, AnEndpointSetUpLaterReceivesAndOneWithoutBusPostsNothing)
{
  norvale::testing::LogCapture log;
  EventBus bus(50);
  Probe watcher(bus);
  Probe late;
  EXPECT_EQ(late.eventBus(), nullptr);
  late.post2EventBus(AppEvent<UI_RESTORE>::create());
  settle();
  EXPECT_TRUE(watcher.seen.empty());
  EXPECT_FALSE(log.linesWith("no event bus").empty());

  late.setup(bus);
  EXPECT_EQ(late.eventBus(), &bus);
  late.post2EventBus(AppEvent<UI_MINIMIZE>::create());
  settle();
  EXPECT_EQ(late.seen, std::vector<int>{UI_MINIMIZE});
  EXPECT_EQ(watcher.seen, std::vector<int>{UI_MINIMIZE});
}

TEST_F(EventBusTest, AnEmissionOnAnotherThreadReachesTheEndpointOnItsOwnThread)
{
  EventBus bus(50);
  Probe probe(bus);
  std::thread::id calledOn;
  probe.react = [&](const boost::shared_ptr<QEvent>&) { calledOn = std::this_thread::get_id(); };
  const boost::shared_ptr<QEvent> event(new RawEvent(UI_RESTORE));
  std::thread([&] { bus.eventSignal()(event); }).join();
  EXPECT_TRUE(probe.seen.empty());
  settle();
  EXPECT_EQ(probe.seen, std::vector<int>{UI_RESTORE});
  EXPECT_EQ(calledOn, std::this_thread::get_id());
}

}  // namespace
