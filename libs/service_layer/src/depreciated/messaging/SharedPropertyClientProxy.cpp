#include "depreciated/messaging/SharedPropertyClientProxy.h"

#include "presentation/AddressLabel.h"
#include "presentation/RPC_Server.h"
#include "threading/ReaderWriterHolds.h"
#include "time/Clock.h"

namespace service::messaging {

using hx::threading::ReadHold;
using hx::threading::WriteHold;

const SmartPtr<sl::LocalMessage> SharedPropertyClientProxy::mDefaultSyncMessage(
    new sl::LocalMessage(SharedPropertyClientProxy::cSyncMessageId, 0));

SharedPropertyClientProxy::SharedPropertyClientProxy() { subscribeChannelEvents(true); }

SharedPropertyClientProxy::SharedPropertyClientProxy(const std::string& name, bool stayAlive, unsigned int syncPeriodMs)
    : SharedPropertyRMI(name, stayAlive), mSyncPeriodMs(syncPeriodMs)
{
  subscribeChannelEvents(true);
}

SharedPropertyClientProxy::~SharedPropertyClientProxy()
{
  hx::delegate::CallBack::disconnect_all();
  mPendingChanges.clear();
}

void SharedPropertyClientProxy::reflectClass(sl::ClassRecipe<SharedPropertyClientProxy>& recipe)
{
  recipe.behaviour(sl::IS_PROXY | sl::IS_CLIENT);
}

void SharedPropertyClientProxy::setSlotBase(const std::string& name, DataFormat::DataFormatTypes format,
                                            const SlotParts& parts)
{
  bool schedule = false;
  unsigned period = 0;
  {
    WriteHold hold(*this);
    mPendingChanges[name] = SlotContent(format, parts);
    schedule = !mSyncScheduled;
    period = mSyncPeriodMs;
  }
  if (schedule) scheduleLocalMessageEvent(period);
}

void SharedPropertyClientProxy::removeSlot(const std::string& name)
{
  {
    WriteHold hold(*this);
    mPendingChanges.emplace(name, SlotContent(DataFormat::EMPTY, SlotParts()));
  }
  scheduleAfterAdding();
}

void SharedPropertyClientProxy::addSlots(const SharedPropertyRMI& other)
{
  {
    WriteHold hold(*this);
    ReadHold theirs(other);
    for (const auto& [name, content] : other.getSlots()) mPendingChanges.emplace(name, content);
  }
  scheduleAfterAdding();
}

void SharedPropertyClientProxy::addSlots(const SlotMap& slots)
{
  {
    WriteHold hold(*this);
    for (const auto& [name, content] : slots) mPendingChanges.emplace(name, content);
  }
  scheduleAfterAdding();
}

void SharedPropertyClientProxy::scheduleAfterAdding()
{
  bool schedule = false;
  unsigned period = 0;
  {
    ReadHold hold(*this);
    schedule = !mSyncScheduled || mSyncPeriodMs == 0;
    period = mSyncPeriodMs;
  }
  if (schedule) scheduleLocalMessageEvent(period);
}

void SharedPropertyClientProxy::localAddSlots(const SharedPropertyRMI& other)
{
  WriteHold hold(*this);
  ReadHold theirs(other);
  insertSlots(other.getSlots());
}

void SharedPropertyClientProxy::clear()
{
  WriteHold hold(*this);
  mPendingChanges.clear();
  remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::ClearRequest);
}

hx::ErrorID SharedPropertyClientProxy::scheduleLocalMessageEvent(unsigned int periodMs)
{
  if (periodMs == 0 || (getSubscribtionState() & UNSUBSCRIBED) != 0) {
    syncWithServer();
    return hx::NoError;
  }
  WriteHold hold(*this);
  mSyncScheduled = true;
  return SharedPropertyRMI::scheduleLocalMessageEvent(hx::time::time_ms() + periodMs, mDefaultSyncMessage);
}

void SharedPropertyClientProxy::onLocalMessage(const SmartPtr<sl::LocalMessage>& message)
{
  if (message && message->mId == cSyncMessageId) syncWithServer();
}

void SharedPropertyClientProxy::syncWithServer()
{
  WriteHold hold(*this);
  if (!mPendingChanges.empty()) {
    SlotMap changes;
    changes.swap(mPendingChanges);
    const std::uint32_t id = sl::AddressLabel::CreateTransactionId();
    asLocalCall([&] { SetSlotsRequest(id, changes); });
  }
  if (mSyncScheduled) {
    mSyncScheduled = false;
    if (mRpcServer) mRpcServer->releaseTimers(this);
  }
}

void SharedPropertyClientProxy::save(PersistenceOptions level)
{
  syncWithServer();
  const std::uint32_t id = sl::AddressLabel::CreateTransactionId();
  asLocalCall([&] { saveRequest(id, level); });
}

void SharedPropertyClientProxy::load(PersistenceOptions level, bool merge)
{
  const std::uint32_t id = sl::AddressLabel::CreateTransactionId();
  asLocalCall([&] { loadRequest(id, level, merge); });
}

void SharedPropertyClientProxy::remove(PersistenceOptions level)
{
  const std::uint32_t id = sl::AddressLabel::CreateTransactionId();
  asLocalCall([&] { removeRequest(id, level); });
}

void SharedPropertyClientProxy::configureLifeTime(bool stayAlive)
{
  asLocalCall([&] { configureLifeTimeRequest(stayAlive); });
}

void SharedPropertyClientProxy::setSyncPeriod(unsigned int periodMs)
{
  WriteHold hold(*this);
  mSyncPeriodMs = periodMs;
}

SlotMap SharedPropertyClientProxy::getPendingChanges() const
{
  ReadHold hold(*this);
  return mPendingChanges;
}

bool SharedPropertyClientProxy::isSyncScheduled() const
{
  ReadHold hold(*this);
  return mSyncScheduled;
}

}  // namespace service::messaging
