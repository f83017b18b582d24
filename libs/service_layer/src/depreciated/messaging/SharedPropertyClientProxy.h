#pragma once
// service::messaging::SharedPropertyClientProxy: every shared property end
// that is not the server. In the client role it mirrors the server's slots
// and sends its own changes, collected over the sync period (200 ms by
// default, on a timer of its RPC server) and sent as one "SetSlotsRequest";
// a change shows in its own slots only when the server's response arrives.
// In the proxy role it relays between a server and further clients.
//
// Threads: local operations from any thread, under the object's lock; the
// flush timer's message arrives on the object's working thread.
//
// Bad input: without an RPC server a change cannot be scheduled
// (sl_ServerNotFound); it waits for the next explicit flush.
#include "depreciated/messaging/SharedPropertyRMI.h"

#include "presentation/LocalMessage.h"

#include <string>

namespace service::messaging {

class SharedPropertyClientProxy : public SharedPropertyRMI {
  SL_EXTERNIZABLE_CLASS(SharedPropertyClientProxy)
  SL_CREATABLE_CLASS(SharedPropertyClientProxy)

public:
  using SlBaseClass = SharedPropertyRMI;
  // The id of the flush timer's message.
  static constexpr std::uint32_t cSyncMessageId = 0x10001;
  static const SmartPtr<sl::LocalMessage> mDefaultSyncMessage;

  SharedPropertyClientProxy();
  SharedPropertyClientProxy(const std::string& name, bool stayAlive, unsigned int syncPeriodMs);
  ~SharedPropertyClientProxy() override;
  static void reflectClass(sl::ClassRecipe<SharedPropertyClientProxy>& recipe);

  // The pending change of the name becomes this one; the first change after
  // a flush schedules the next.
  void setSlotBase(const std::string& name, DataFormat::DataFormatTypes format, const SlotParts& parts) override;
  void onLocalMessage(const SmartPtr<sl::LocalMessage>& message) override;

  // Adds a removal unless a change of the name is pending (which stays).
  // Through a SharedPropertyRMI reference the base's removeSlot runs, which
  // replaces a pending change.
  void removeSlot(const std::string& name);
  // Adds the other object's slots (or the map's) to the pending changes,
  // except names already pending.
  void addSlots(const SharedPropertyRMI& other);
  void addSlots(const SlotMap& slots);
  // Takes the other object's slots into this object's own; sends nothing.
  void localAddSlots(const SharedPropertyRMI& other);
  // Drops the pending changes and asks the home to empty its map.
  void clear();

  hx::ErrorID scheduleLocalMessageEvent(unsigned int periodMs);
  // Sends the pending changes as one request, then cancels the flush timer.
  void syncWithServer();

  // Flushes first, so that a save follows every change made before it.
  void save(PersistenceOptions level);
  void load(PersistenceOptions level, bool merge);
  void remove(PersistenceOptions level);
  void configureLifeTime(bool stayAlive);
  // A flush already scheduled keeps its time.
  void setSyncPeriod(unsigned int periodMs);

  SlotMap getPendingChanges() const;
  bool isSyncScheduled() const;

private:
  // Schedules as removeSlot and addSlots do.
  void scheduleAfterAdding();

  bool mSyncScheduled = false;
  SlotMap mPendingChanges;
  unsigned int mSyncPeriodMs = cDefaultSyncPeriodMs;
};

}  // namespace service::messaging
