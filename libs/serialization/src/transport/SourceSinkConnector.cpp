#include "transport/SourceSinkConnector.h"

#include "CooperativeSleep.h"
#include "delegate/CrossThreadCallBack.h"
#include "delegate/HoldAlive.h"
#include "delegate/bind_w_args.h"
#include "graphic/Point.h"
#include "log/FullLog.h"
#include "presentation/AddressLabel.h"
#include "presentation/SerialScatterGather.h"
#include "threading/CountableEvent.h"
#include "threading/Post.h"
#include "threading/ThreadInfo.h"
#include "time/Clock.h"
#include "transport/VectorIdManager.h"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace sl {

namespace {

using Hold = std::lock_guard<const hx::threading::Lockable>;
using hx::threading::CountableEvent;
using hx::threading::ThreadInfo;

constexpr hx::LifeCycleState cConstructedMark = static_cast<hx::LifeCycleState>(0x4);
constexpr hx::LifeCycleState cShuttingDownMark = static_cast<hx::LifeCycleState>(0x8000);
constexpr hx::LifeCycleState cIdReleasedMark = static_cast<hx::LifeCycleState>(0x2000000);

using WriteSignal = hx::delegate::signal1<const SmartPtr<SerialScatterGather>&>;

bool onThread(const SmartPtr<ThreadInfo>& thread) { return pthread_equal(thread->getNativeId(), pthread_self()); }

// The runs of one kind under way on this thread, innermost first.
template <class Kind>
class RunFrame {
public:
  explicit RunFrame(const SourceSinkConnector* connector) : mConnector(connector), mOuter(tInnermost)
  {
    tInnermost = this;
  }
  ~RunFrame() { tInnermost = mOuter; }
  RunFrame(const RunFrame&) = delete;
  RunFrame& operator=(const RunFrame&) = delete;

  // How many runs of `connector` this thread is inside.
  static int runsOf(const SourceSinkConnector* connector)
  {
    int runs = 0;
    for (const RunFrame* frame = tInnermost; frame != nullptr; frame = frame->mOuter)
      if (frame->mConnector == connector) ++runs;
    return runs;
  }

private:
  const SourceSinkConnector* const mConnector;
  const RunFrame* const mOuter;
  static thread_local const RunFrame* tInnermost;
};

template <class Kind>
thread_local const RunFrame<Kind>* RunFrame<Kind>::tInnermost = nullptr;

// The posted processing runs (runPostedProcessing). A run's hold may be the
// last reference of its multiplexer, which is then destroyed inside that
// run, before the run's tick is given back: the destructor must not wait
// for that tick, it comes only after it returns.
struct PostedRun;
using PostedRunFrame = RunFrame<PostedRun>;

// The runs of taken commands (drainHere). A message that reaches a
// multiplexer on the thread of one of its runs was written from inside that
// run (a report of a command already in force) and is handled at once.
struct Drain;
using DrainFrame = RunFrame<Drain>;

// The two queue locks of a join or a separation, taken in channel-id order so
// that two threads working on the same pair from opposite sides never wait
// for each other.
class PairHold {
public:
  PairHold(const SourceSinkConnector& a, const SourceSinkConnector& b)
      : mFirst(a.getId() <= b.getId() ? a.mPendingChannels : b.mPendingChannels),
        mSecond(a.getId() <= b.getId() ? b.mPendingChannels : a.mPendingChannels)
  {
    mFirst.lock();
    mSecond.lock();
  }
  ~PairHold()
  {
    mSecond.unlock();
    mFirst.unlock();
  }
  PairHold(const PairHold&) = delete;
  PairHold& operator=(const PairHold&) = delete;

private:
  const hx::threading::Lockable& mFirst;
  const hx::threading::Lockable& mSecond;
};

}  // namespace

SmartPtr<CountableEvent> SourceSinkConnector::gEmptyEvent;

// ---- pins ----------------------------------------------------------------------

SourceSinkConnector::Pin::Pin(SourceSinkConnector* connector) : mConnector(connector)
{
  // Unlike a keep-alive guard it is also taken on a multiplexer whose
  // destruction has begun on another thread: that destructor has not yet
  // passed its wait for the holders, or the name taken here would not exist.
  if (mConnector != nullptr) mConnector->life().__rc_pure_inc();
}

SourceSinkConnector::Pin& SourceSinkConnector::Pin::operator=(Pin&& other) noexcept
{
  if (this != &other) {
    release();
    mConnector = other.mConnector;
    other.mConnector = nullptr;
  }
  return *this;
}

void SourceSinkConnector::Pin::release()
{
  SourceSinkConnector* connector = mConnector;
  if (connector == nullptr) return;
  mConnector = nullptr;
  // The last holder of a managed, living multiplexer ends it; a dying one is
  // ended by its destructor, which waits for this count.
  hx::smart_ptr::Obj& life = connector->life();
  if (life.__rc_pure_dec() && life.useCount() != 0 && !life.isShutDown()) {
    SmartPtr<hx::smart_ptr::Obj> last(&life);
  }
}

// ---- write event ---------------------------------------------------------------

int SourceSinkConnector::WriteEventType::operator()(const AddressLabel& label,
                                                    const SmartPtr<SerialScatterGather>& message,
                                                    SmartPtr<CountableEvent>& completion) const
{
  class Delivery final : public hx::delegate::comfort::SignalObserver::Emission {
  public:
    Delivery(const AddressLabel& label, const SmartPtr<SerialScatterGather>& message,
             const SmartPtr<CountableEvent>& completion)
        : mLabel(label), mMessage(message), mCompletion(completion)
    {
    }
    void direct(const hx::delegate::comfort::ComplexMemento& slot) override
    {
      if (!selects(slot)) return;
      WriteSignal::deliver(slot, mMessage);
    }
    void queue(const hx::delegate::comfort::ComplexMemento& slot) override
    {
      if (!selects(slot)) return;
      SmartPtr<hx::delegate::Foo_w_ArgsBase> call(WriteSignal::bind(slot, mMessage, slot.mThread, mCompletion));
      // A work thread that no longer takes work: the receiver gets it here.
      if (!hx::threading::post(call)) WriteSignal::deliver(slot, mMessage);
    }
    int mSelected = 0;

  private:
    // Every slot of a write event targets a multiplexer's onWriteEventProxy.
    // A live slot's target is still whole: its destructor cuts its slots,
    // which waits for the walks in progress, before anything of it goes.
    bool selects(const hx::delegate::comfort::ComplexMemento& slot)
    {
      const auto* sink = reinterpret_cast<const SourceSinkConnector*>(slot.mCallee);
      if ((sink->getBehaviour() & ~mLabel.getFilter()) != 0) return false;
      if (!mLabel.IsDestination(sink->getId())) return false;
      ++mSelected;
      return true;
    }
    const AddressLabel& mLabel;
    const SmartPtr<SerialScatterGather>& mMessage;
    const SmartPtr<CountableEvent>& mCompletion;
  };
  Delivery delivery(label, message, completion);
  observer().deliver(delivery);
  return delivery.mSelected;
}

void SourceSinkConnector::WriteEventType::connect(SourceSinkConnector* sink)
{
  observer().disconnect_empties();
  WriteSignal::connect(sink, &SourceSinkConnector::onWriteEventProxy, sink->getWorkThread());
}

void SourceSinkConnector::WriteEventType::disconnect(SourceSinkConnector* sink)
{
  WriteSignal::disconnect(static_cast<hx::delegate::CallBack*>(sink));
}

void SourceSinkConnector::WriteEventType::disconnect_all() { WriteSignal::disconnect_all(); }

// ---- life ----------------------------------------------------------------------

SourceSinkConnector::SourceSinkConnector(const ChannelAttributes& attributes)
    : mBehaviour(attributes.behaviour),
      mName(attributes.name),
      mLife(this),
      mWorkThread(attributes.workThread),
      mId(gConnectorIdManager.AllocateId()),
      mProcessingEvent(new CountableEvent(1))
{
  addLifeCycleMark(cConstructedMark);
}

SourceSinkConnector::~SourceSinkConnector()
{
  addLifeCycleMark(cShuttingDownMark);
  hx::delegate::CallBack::disconnect_all();
  disconnectAll();

  std::uint64_t deadline = hx::time::time_ms() + cDrainWaitMs;
  while (busy()) {
    performSleepEx(1);
    if (hx::time::time_ms() >= deadline) break;
  }
  // A holder keeps a call on this multiplexer running: it must end first.
  waitForHolders();
  if (busy()) {
    HX_LOG(hx::LogError) << "have still pending channel commands!";
    // The work thread never ran them: run them here, so that no partner
    // keeps this multiplexer in its tables once it is gone. The separations
    // they make queue removals on the partners, which hold this one again.
    drainHere();
    waitForHolders();
  }

  gConnectorIdManager.ReleaseId(mId);
  addLifeCycleMark(cIdReleasedMark);
  hx::delegate::CallBack::disconnect_all();
}

void SourceSinkConnector::waitForHolders()
{
  const std::uint64_t deadline = hx::time::time_ms() + cDrainWaitMs;
  bool reported = false;
  while (refCount() != 0) {
    performSleepEx(1);
    if (!reported && hx::time::time_ms() >= deadline) {
      reported = true;
      HX_LOG(hx::LogError) << "channel " << mId << " ('" << mName << "') is still held after " << cDrainWaitMs
                       << " ms; waiting for its holders";
    }
  }
}

void SourceSinkConnector::close(hx::ErrorID) {}
bool SourceSinkConnector::isConnected() const { return false; }
bool SourceSinkConnector::isClosed() const { return false; }

// ---- joining and separating ----------------------------------------------------

void SourceSinkConnector::connect(SourceSinkConnector& a, SourceSinkConnector& b)
{
  if (&a == &b) return;
  {
    PairHold hold(a, b);
    a.mPendingChannels.emplace_back(ADD_SINK, &b);
    b.mPendingChannels.emplace_back(ADD_SINK, &a);
  }
  a.processPendingChannels();
  b.processPendingChannels();
}

void SourceSinkConnector::disconnect(SourceSinkConnector& a, SourceSinkConnector& b)
{
  if (&a == &b) return;
  // Cut at once, before the queue locks: a delivery running into either side
  // may be waiting for its queue lock while it holds the slot list.
  a.mWriteEvent.disconnect(&b);
  b.mWriteEvent.disconnect(&a);
  // Released after the queue locks: the last pin of a partner may end it.
  Pin cancelledA, cancelledB;
  {
    PairHold hold(a, b);
    cancelledB = queueRemoval(a, b);
    cancelledA = queueRemoval(b, a);
  }
  a.processPendingChannels();
  b.processPendingChannels();
}

SourceSinkConnector::Pin SourceSinkConnector::queueRemoval(SourceSinkConnector& from, SourceSinkConnector& sink)
{
  // A join of the same pair that has not run yet is dropped instead: nothing
  // of it has reached the tables.
  auto& queue = from.mPendingChannels;
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    if (it->command == ADD_SINK && it->connector == &sink) {
      Pin cancelled = std::move(it->pin);
      queue.erase(it);
      return cancelled;
    }
  }
  queue.emplace_back(REMOVE_SINK, &sink);
  return Pin();
}

void SourceSinkConnector::disconnectAll()
{
  {
    Hold hold(mPendingChannels);
    mPendingChannels.emplace_back(REMOVE_ALL_SINKS, nullptr);
  }
  processPendingChannels();
}

void SourceSinkConnector::setWorkThread(const SmartPtr<ThreadInfo>& thread)
{
  Hold hold(mPendingChannels);
  mWorkThread = thread;
}

SmartPtr<ThreadInfo> SourceSinkConnector::getWorkThread() const
{
  Hold hold(mPendingChannels);
  return mWorkThread;
}

bool SourceSinkConnector::busy() const
{
  // The ticks of the runs this thread is inside are not waited for: each
  // is given back only once its run, and with it this destructor, returns.
  const int ownRuns = PostedRunFrame::runsOf(this);
  Hold hold(mPendingChannels);
  return !mPendingChannels.empty() || mProcessingEvent->getTicks() > ownRuns;
}

bool SourceSinkConnector::isProcessingChannelCommands() const
{
  Hold hold(mPendingChannels);
  return !mPendingChannels.empty() || mProcessingEvent->getTicks() > 0;
}

void SourceSinkConnector::processPendingChannels()
{
  SmartPtr<ThreadInfo> work;
  {
    Hold hold(mPendingChannels);
    if (mPendingChannels.empty()) return;
    work = mWorkThread;
  }
  if (work && !onThread(work) && work->isAlive() && work->GetThreadObj() != nullptr) {
    // Bound through the CallBack base only (no hold): a run that never comes
    // does not keep the multiplexer from its destructor, which waits for the
    // event's tick instead; a run made after the destructor's last cut does
    // nothing.
    using Run = hx::delegate::detail::MethodConnection<SourceSinkConnector, void (SourceSinkConnector::*)()>;
    SmartPtr<hx::delegate::Foo_w_ArgsBase> call(new hx::delegate::comfort::CrossThreadCallBack(
        nullptr, std::make_unique<Run>(this, &SourceSinkConnector::runPostedProcessing), nullptr, work,
        mProcessingEvent));
    if (hx::threading::post(call)) return;
  }
  drainHere();
}

void SourceSinkConnector::drainHere()
{
  {
    Hold hold(mPendingChannels);
    if (mPendingChannels.empty()) return;
    ++mDrains;
  }
  const DrainFrame frame(this);
  // Counted off also when a command or a handler throws; messages held then
  // wait for the next run.
  struct Leave {
    SourceSinkConnector& self;
    bool done = false;
    ~Leave()
    {
      if (done) return;
      Hold hold(self.mPendingChannels);
      --self.mDrains;
    }
  } leave{*this};
  // Made when there is first something to take and reused by the later
  // rounds: even an empty deque allocates, and every message a command
  // sends back runs a drain of its receiver.
  std::optional<std::deque<PendingChannel>> batch;
  std::optional<std::deque<SmartPtr<SerialScatterGather>>> held;
  for (;;) {
    bool takenCommands = false;
    {
      Hold hold(mPendingChannels);
      if (!mPendingChannels.empty()) {
        (batch ? *batch : batch.emplace()).swap(mPendingChannels);
        takenCommands = true;
      } else if (mDrains == 1 && !mHeldMessages.empty()) {
        // The last run hands on what arrived meanwhile; later arrivals are
        // held behind these until it is done, so they keep their order.
        (held ? *held : held.emplace()).swap(mHeldMessages);
      } else {
        --mDrains;
        leave.done = true;
        return;
      }
    }
    if (!takenCommands) {
      for (SmartPtr<SerialScatterGather>& message : *held)
        if (!life().isShutDown()) onWriteEvent(message);
      held->clear();
      continue;
    }
    for (const PendingChannel& command : *batch) {
      switch (command.command) {
      case ADD_SINK:
        addSink(*command.connector);
        break;
      case REMOVE_SINK:
        removeSink(*command.connector);
        break;
      case REMOVE_ALL_SINKS:
        separateFromAll();
        break;
      default:
        break;
      }
    }
    // What the commands pinned is let go when their round ends.
    batch->clear();
  }
}

void SourceSinkConnector::runPostedProcessing()
{
  // Keeps a living multiplexer from being freed while its commands run; a
  // dying one waits in its destructor for this run's tick. When the hold is
  // the last reference, its release runs the destructor right here: the
  // frame, which outlives the hold, tells it so.
  const PostedRunFrame frame(this);
  hx::smart_ptr::HoldAlive hold(&life());
  processPendingChannels();
}

void SourceSinkConnector::separateFromAll()
{
  // The partners are taken under the main lock and separated after it is
  // released: a partner separating from this one at the same time takes its
  // own main lock and then, running this side's removal, this one's. Each
  // is pinned while it is in hand: a separation reports departures, and a
  // partner let go meanwhile, here or on another thread, stays whole until
  // the pins go after the last separation.
  for (;;) {
    std::vector<Pin> partners;
    {
      Hold hold(*this);
      for (const auto& entry : mConnectors) partners.emplace_back(entry.second.connector);
    }
    if (partners.empty()) return;
    for (const Pin& partner : partners) disconnect(*this, *partner.get());
    bool left = false;
    {
      Hold hold(*this);
      // Each separation ran this side's removal at once; entries left belong
      // to a removal queued elsewhere, which takes them.
      for (const Pin& partner : partners)
        for (const auto& entry : mConnectors)
          if (entry.second.connector == partner.get()) left = true;
    }
    if (left) return;
  }
}

void SourceSinkConnector::addSink(SourceSinkConnector& sink)
{
  const int id = sink.getId();
  // The slot comes first: whoever sees the sink in the tables (a server
  // asked whether a channel is connected, say) may write to it at once,
  // and that message must reach it. Connected outside the main lock: a
  // delivery into this multiplexer may hold the slot list while it waits
  // for that lock.
  mWriteEvent.connect(&sink);
  {
    Hold hold(*this);
    adjustMaskSize(mConnectedMask, static_cast<unsigned int>(id) + 1);
    mConnectors.emplace(id, ConnectorProperties{id, &sink, sink.getName()});
    mConnectedMask.Set(static_cast<unsigned>(id), 0u);
    addToFilters(sink);
  }
  // During destruction the derived class is gone.
  if (!life().isShutDown()) onAddedConnector(id);
}

void SourceSinkConnector::removeSink(SourceSinkConnector& sink)
{
  mWriteEvent.disconnect(&sink);
  int id = -1;
  std::string name;
  bool removed = false;
  {
    Hold hold(*this);
    for (auto it = mConnectors.begin(); it != mConnectors.end(); ++it) {
      if (it->second.connector != &sink) continue;
      id = it->first;
      name = it->second.name;
      mConnectedMask.Reset(static_cast<unsigned>(id), 0u);
      removeFromFilters(id);
      mConnectors.erase(it);
      removed = true;
      break;
    }
  }
  if (removed && !life().isShutDown()) onRemovedConnector(id, name);
}

// ---- filters -------------------------------------------------------------------

long SourceSinkConnector::getNumberConnections() const
{
  return static_cast<long>(mWriteEvent.GetNumberConnectedSlots());
}

bool SourceSinkConnector::passFilter(ConnectorBehaviour mask, const SourceSinkConnector& connector)
{
  return (connector.getBehaviour() & ~mask) == 0;
}

void SourceSinkConnector::adjustMaskSize(hx::StatBitArray& bits, unsigned int count)
{
  if (static_cast<unsigned int>(bits.width()) >= count) return;
  bits.Resize(hx::Point(static_cast<std::int32_t>((count + 31u) & ~31u), 1));
}

void SourceSinkConnector::addToFilter(ConnectorBehaviour mask, hx::StatBitArray& bits,
                                      const SourceSinkConnector& connector)
{
  if (passFilter(mask, connector)) bits.Set(static_cast<unsigned>(connector.getId()), 0u);
}

void SourceSinkConnector::addToFilters(SourceSinkConnector& connector)
{
  for (auto& entry : mFilters) {
    adjustMaskSize(*entry.second, static_cast<unsigned int>(connector.getId()) + 1);
    addToFilter(entry.first, *entry.second, connector);
  }
}

void SourceSinkConnector::removeFromFilters(int id)
{
  for (auto& entry : mFilters) entry.second->Reset(static_cast<unsigned>(id), 0u);
}

void SourceSinkConnector::createFilter(ConnectorBehaviour mask)
{
  SmartPtr<Filter> filter(new Filter());
  if (filter->width() < mConnectedMask.width()) adjustMaskSize(*filter, static_cast<unsigned int>(mConnectedMask.width()));
  for (const auto& entry : mConnectors) addToFilter(mask, *filter, *entry.second.connector);
  mFilters[mask] = filter;
}

hx::StatBitArray& SourceSinkConnector::filterOf_locked(ConnectorBehaviour mask)
{
  auto it = mFilters.find(mask);
  if (it == mFilters.end()) {
    createFilter(mask);
    it = mFilters.find(mask);
  }
  return *it->second;
}

int SourceSinkConnector::getConnectedClients(ConnectorBehaviour mask)
{
  Hold hold(*this);
  return static_cast<int>(filterOf_locked(mask).sumSetPositions());
}

hx::StatBitArray& SourceSinkConnector::getConnectedClientsMask(ConnectorBehaviour mask)
{
  // The map changes on other threads (joins and departures): the lookup and
  // the first creation take the main lock.
  Hold hold(*this);
  return filterOf_locked(mask);
}

// ---- receipt -------------------------------------------------------------------

void SourceSinkConnector::onWriteEventProxy(const SmartPtr<SerialScatterGather>& message)
{
  processPendingChannels();
  SmartPtr<SerialScatterGather> copy(new SerialScatterGather(*message));
  {
    // The queue may look empty because another thread took the commands and
    // is still running them: the join with the writer may not be in force
    // yet, and an answer to it would reach nobody. That run hands the
    // message on once its commands are (waiting for it here instead could
    // wait for a thread that waits for this one).
    Hold hold(mPendingChannels);
    if (mDrains > DrainFrame::runsOf(this)) {
      mHeldMessages.push_back(copy);
      return;
    }
  }
  onWriteEvent(copy);
}

}  // namespace sl
