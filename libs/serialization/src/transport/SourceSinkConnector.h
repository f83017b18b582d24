#pragma once
// sl::SourceSinkConnector: the channel multiplexer every message of the
// remote-object protocol passes inside the process. Each multiplexer has a
// process-wide channel id (from sl::gConnectorIdManager); two multiplexers
// joined with connect() are each a sink of the other, and a message written
// into one's write event with an address label reaches every joined
// multiplexer the label selects, each as a private copy and each on its own
// work thread (on the writer's thread for one without).
//
// Joins and departures are queued channel commands, run on each side's work
// thread (or on the calling thread when it has none or it has ended); only
// the delivery slots are cut at once, so nothing written after disconnect()
// returned reaches the other side. A join connects the partner's slot
// before the partner shows in the tables (mask, filters, counts), so a
// message written as soon as they show it reaches the partner. A message is
// handled only once the commands queued before it are in force: one that
// reaches the multiplexer on another thread while a run of its commands is
// under way is handled by that run, after them. Joins and departures are
// reported to the derived class (onAddedConnector, onRemovedConnector) on
// that thread, never while the multiplexer is being destroyed.
//
// Threads: any thread may join, separate, write and count. Locks, in the
// order they may be taken: the queue locks of two multiplexers in the order
// of their channel ids; a multiplexer's main lock (re-entrant, guards the
// partner table, the connected mask and the filters) before a write event's
// slot-list lock; a multiplexer's main lock before a remote object's
// subscriber-matrix lock. No queue lock is held while a slot list changes,
// and no main lock while partners are separated.
//
// Destruction waits (5 s on hx::time::time_ms) for its queued commands and
// then for every holder; a holder left after that wait is waited for
// further, so the multiplexer is never freed while a call on it runs.
// Commands its work thread never ran are then run by the destructor, so no
// partner keeps it in its tables. Every command queued on a partner that
// names it, and every separation of a partner that has it in hand, counts
// as a holder (see Pin): it stays whole until the last of them is done. Derived classes call
// hx::delegate::CallBack::disconnect_all() first in their destructors: no
// delivery reaches their part once it is being destroyed.
#include "delegate/CallBack.h"
#include "delegate/Obj.h"
#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "graphic/StatBitArray.h"
#include "delegate/CreatePtrType.h"
#include "ErrorID.h"
#include "presentation/ConnectorBehaviour.h"
#include "presentation/TransportProperties.h"
#include "threading/CreateLockableType.h"
#include "threading/Lockable.h"
#include "transport/ChannelAttributes.h"

#include <atomic>
#include <deque>
#include <map>
#include <string>

namespace hx::threading {
class CountableEvent;
class ThreadInfo;
}  // namespace hx::threading

namespace sl {

class AddressLabel;
class SerialScatterGather;

class SourceSinkConnector : public hx::delegate::CallBack,
                            public hx::threading::Lockable,
                            public virtual hx::smart_ptr::Obj {
public:
  enum ChannelCommand { ADD_SINK = 0, REMOVE_SINK = 1, REMOVE_ALL_SINKS = 2 };

  struct ConnectorProperties {
    int id;
    SourceSinkConnector* connector;
    std::string name;
  };

  // A count on a multiplexer's holders, taken while something of another
  // multiplexer still names it (a queued command, a separation in
  // progress): its destructor waits for the count, so the name never
  // outlives it. Releasing the last count of a managed multiplexer whose
  // smart pointers are all gone deletes it there, as the last holder.
  // Taking one needs the multiplexer alive; moves only.
  class Pin {
  public:
    Pin() = default;
    explicit Pin(SourceSinkConnector* connector);
    Pin(Pin&& other) noexcept : mConnector(other.mConnector) { other.mConnector = nullptr; }
    Pin& operator=(Pin&& other) noexcept;
    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;
    ~Pin() { release(); }
    SourceSinkConnector* get() const { return mConnector; }
    void release();

  private:
    SourceSinkConnector* mConnector = nullptr;
  };

  struct PendingChannel {
    PendingChannel(int command, SourceSinkConnector* connector) : command(command), connector(connector), pin(connector) {}
    int command;
    // Null for REMOVE_ALL_SINKS.
    SourceSinkConnector* connector;
    Pin pin;
  };

  // The write event: one slot per joined multiplexer, its onWriteEventProxy
  // bound to that multiplexer's work thread as it was when it joined.
  class WriteEventType : public hx::delegate::signal1<const SmartPtr<SerialScatterGather>&> {
  public:
    // Hands the message to every joined multiplexer whose behaviour passes
    // the label's filter and whose channel id the label names; those with a
    // living work thread other than the calling one get it posted there
    // (carrying `completion`, one tick per posted delivery), the others at
    // once. Returns how many the label selected.
    int operator()(const AddressLabel& label, const SmartPtr<SerialScatterGather>& message,
                   SmartPtr<hx::threading::CountableEvent>& completion) const;
    // Drops dead slots, then connects the sink.
    void connect(SourceSinkConnector* sink);
    void disconnect(SourceSinkConnector* sink);
    void disconnect_all();
  };

  using ClosedEventType = hx::delegate::signal1<SourceSinkConnector*>;
  using Filter = hx::smart_ptr::CreatePtrType<hx::StatBitArray>;

  explicit SourceSinkConnector(const ChannelAttributes& attributes);
  ~SourceSinkConnector() override;
  SourceSinkConnector(const SourceSinkConnector&) = delete;
  SourceSinkConnector& operator=(const SourceSinkConnector&) = delete;

  virtual void close(hx::ErrorID reason);
  virtual unsigned int getPendingBytes(PriorityLevel level) const = 0;
  virtual void logProfile(PriorityLevel level) = 0;
  virtual bool isConnected() const;
  virtual bool isClosed() const;
  // A multiplexer with this channel id has joined.
  virtual void onAddedConnector(int id) = 0;
  // The multiplexer with this channel id and name has left.
  virtual void onRemovedConnector(int id, const std::string& name) = 0;
  // This multiplexer's own copy of a message a joined multiplexer wrote.
  virtual void onWriteEvent(SmartPtr<SerialScatterGather>& message) = 0;

  // Joins a and b / separates them; a multiplexer joined to itself is
  // ignored.
  static void connect(SourceSinkConnector& a, SourceSinkConnector& b);
  static void disconnect(SourceSinkConnector& a, SourceSinkConnector& b);
  // Separates this multiplexer from every joined one.
  void disconnectAll();
  // Runs the queued channel commands (on the work thread: see above).
  void processPendingChannels();
  // Commands wait, or a run posted to the work thread waits or runs.
  bool isProcessingChannelCommands() const;

  WriteEventType* getWriteEvent() { return &mWriteEvent; }
  // Later joins and processing runs use the new thread; slots already
  // connected keep theirs.
  void setWorkThread(const SmartPtr<hx::threading::ThreadInfo>& thread);
  SmartPtr<hx::threading::ThreadInfo> getWorkThread() const;
  // The multiplexers that currently receive from this one.
  long getNumberConnections() const;
  // The number of joined multiplexers that pass the mask.
  int getConnectedClients(ConnectorBehaviour mask);
  // The mask's filter: bit id set per joined multiplexer that passes. The
  // array stays valid as long as the multiplexer; its bits change under the
  // main lock, which a caller holds to read them consistently.
  hx::StatBitArray& getConnectedClientsMask(ConnectorBehaviour mask);

  static void adjustMaskSize(hx::StatBitArray& bits, unsigned int count);
  static bool passFilter(ConnectorBehaviour mask, const SourceSinkConnector& connector);
  static void addToFilter(ConnectorBehaviour mask, hx::StatBitArray& bits, const SourceSinkConnector& connector);

  ConnectorBehaviour getBehaviour() const { return mBehaviour; }
  const std::string& getName() const { return mName; }
  int getId() const { return mId; }

  // The slot through which a joined multiplexer's messages arrive.
  void onWriteEventProxy(const SmartPtr<SerialScatterGather>& message);

  // The event writers pass when they want no completion.
  static SmartPtr<hx::threading::CountableEvent> gEmptyEvent;

  // How long the destructor waits for its queue, and then for its holders.
  static constexpr std::uint64_t cDrainWaitMs = 5000;

protected:
  // The effects of ADD_SINK and REMOVE_SINK; only the queue calls them.
  void addSink(SourceSinkConnector& sink);
  void removeSink(SourceSinkConnector& sink);
  // Callers hold the main lock.
  void createFilter(ConnectorBehaviour mask);
  void addToFilters(SourceSinkConnector& connector);
  void removeFromFilters(int id);

  const ConnectorBehaviour mBehaviour;
  const std::string mName;

  // This multiplexer's counts and life-cycle marks (its Obj base).
  hx::smart_ptr::Obj& life() const { return *mLife; }

private:
  // Fixed at construction. Threads that still name a multiplexer whose
  // destructors have begun elsewhere (a posted run, a partner's separation
  // or pin) reach its counts and marks through it: the way through the
  // virtual base reads the vtable pointer, which those destructors rewrite.
  hx::smart_ptr::Obj* const mLife;
  SmartPtr<hx::threading::ThreadInfo> mWorkThread;

public:
  const int mId;
  WriteEventType mWriteEvent;
  ClosedEventType mClosedEvent;
  std::map<int, ConnectorProperties> mConnectors;
  hx::StatBitArray mConnectedMask;
  std::map<ConnectorBehaviour, SmartPtr<Filter>> mFilters;
  hx::threading::CreateLockableType<std::deque<PendingChannel>> mPendingChannels;
  SmartPtr<hx::threading::CountableEvent> mProcessingEvent;
  // Written on the stack's worker, read by any thread.
  std::atomic<hx::ErrorID> mCloseError{hx::NoError};

private:
  // Under the queue lock: the runs of taken commands under way (on any
  // thread), and the messages that reached the multiplexer from other
  // threads meanwhile, which the last of those runs handles once the
  // commands are in force.
  int mDrains = 0;
  std::deque<SmartPtr<SerialScatterGather>> mHeldMessages;

  // The run posted to the work thread.
  void runPostedProcessing();
  // Runs the queue on the calling thread until it is empty.
  void drainHere();
  void separateFromAll();
  // With both queue locks held: REMOVE_SINK of `sink` on `from`'s queue.
  // A join it cancels instead hands back its pin, which the caller releases
  // once the locks are (releasing may delete `sink`).
  static Pin queueRemoval(SourceSinkConnector& from, SourceSinkConnector& sink);
  // The destructor's unbounded wait for the holders.
  void waitForHolders();
  bool busy() const;
  // The filter of the mask, made on first use; the caller holds the main lock.
  hx::StatBitArray& filterOf_locked(ConnectorBehaviour mask);
};

}  // namespace sl
