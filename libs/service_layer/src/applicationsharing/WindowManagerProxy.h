#pragma once
// service::WindowManagerProxy<S>: the relay layer of the window manager, the
// root of a shared screen. It passes every change of the screen on to the
// peers that subscribed to this manager:
// - keeps the subscriber bookkeeping in step with who subscribes (a new
//   subscriber is pending until the next membership flush adds it, one that
//   leaves is removed at the next flush);
// - replays the manager's state to a new subscriber (serialize) and relays
//   the desktop events;
// - every 64 ms measures what waits for each subscriber at the RPC server
//   and refills the byte credits (the speed timer), and flushes (the flush
//   timer): a geometry pass over the selected desktop after a window changed
//   shape or place, then the contents' delta broadcast. Every eighth
//   measurement period opens a membership flush, which adds the pending
//   subscribers and broadcasts to every desktop; the others are quick
//   flushes over the selected desktop that add nobody;
// - every 10 s writes the relay statistics (RelayStatistics).
//
// Every subscriber stays in speed group 0: nothing in the program fills the
// target speed-group table. A table a caller fills (setTargetSpeedGroup) is
// followed one group per membership period.
//
// Threads: bound to the constructing thread. Both timers run on the
// "LayerTimer" thread and post their work to the manager's thread; at most
// one flush waits there (the pending-flush event), measurements are posted
// on every tick. The flush, the subscriber hooks and the desktop events take
// the manager's write lock; the measurement takes none (it runs on the same
// thread as the flush). The destruction clears the validity token first, so
// no interface of the tree reports afterwards, then kills both timers; a
// posted call holds the manager alive until it has run.
#include "applicationsharing/ChangeCollector.h"
#include "applicationsharing/ClientDescriptorEx.h"
#include "applicationsharing/ColorFilterUrpAdapter.h"
#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/RelayStatistics.h"
#include "applicationsharing/SharedClientControl.h"
#include "applicationsharing/SubscriberLabel.h"
#include "applicationsharing/WindowManagerRMI.h"
#include "applicationsharing/WindowNodeProxy.h"
#include "delegate/FunctorBox.h"
#include "delegate/HoldAlive.h"
#include "graphic/Rectlist.h"
#include "graphic/StatBitArray.h"
#include "presentation/RPC_Server.h"
#include "threading/CountableEvent.h"
#include "threading/Post.h"
#include "threading/ReaderWriterHolds.h"
#include "threading/ThreadObj.h"
#include "time/Clock.h"
#include "time/LayerTimer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>

namespace service {

template <class S>
class WindowManagerProxy : public WindowManagerRMI<S> {
  SL_EXTERNIZABLE_CLASS(WindowManagerProxy)
  SL_CREATABLE_CLASS(WindowManagerProxy)

public:
  using SlBaseClass = WindowManagerRMI<S>;
  using Base = WindowManagerRMI<S>;
  using typename Base::Desktops;
  using typename Base::NodePtr;
  using typename Base::WindowManagerType;
  using typename Base::WindowNodeType;

  static constexpr int cSpeedGroups = SharedClientControl::cSpeedGroups;
  static constexpr std::uint32_t cPeriodMs = 64;
  static constexpr std::uint64_t cMeasurementPeriodQs = 64000;
  static constexpr std::uint64_t cIntermediateOffsetQs = 32000;
  static constexpr std::uint64_t cFirstIntermediateQs = 96000;
  static constexpr std::uint64_t cStatisticsPeriodQs = 10000000;
  // A membership flush opens every this many measurements.
  static constexpr std::uint32_t cMembershipPeriod = 8;
  // The priority level whose pending bytes the measurement reads.
  static constexpr int cMeasuredPriority = 5;
  // The life-cycle mark of the relay layer's destruction.
  static constexpr std::uint32_t cDestroyedMark = 0x80000;

  // The budget of speed group g per measurement period, in bytes.
  static constexpr std::int32_t budget(int group) { return 6553 >> group; }

  static constexpr int cReflectionLine = __LINE__ + 1;
  static void reflectClass(sl::ClassRecipe<WindowManagerProxy>& recipe)
  {
    bmp_content::describeLayer(recipe.record(), "ThisType", "WindowManagerProxy", sl::IS_PROXY);
    window_tree::declareAt(recipe.record(), "WindowManagerProxy", cReflectionLine);
  }

  WindowManagerProxy() { constructed(); }
  explicit WindowManagerProxy(const std::string& path) : Base(path) { constructed(); }
  ~WindowManagerProxy() override
  {
    this->addLifeCycleMark(hx::LifeCycleState(cDestroyedMark));
    mValidity->invalidate();
    if (hx::time::LayerTimer* timer = hx::time::LayerTimer::GetSingletonPtr()) {
      if (mSpeedTimerId != hx::time::LayerTimer::INVALID_HANDLE) timer->KillTimer(mSpeedTimerId);
      if (mFlushTimerId != hx::time::LayerTimer::INVALID_HANDLE) timer->KillTimer(mFlushTimerId);
    }
  }

  bool isServer() const override { return true; }

  // ---- subscribers ----
  void onSubscriberConnected(int channel) override
  {
    Base::onSubscriberConnected(channel);
    if (channel < 0) return;
    hx::threading::WriteHold hold(*this);
    AdjustManagmentStructs(static_cast<unsigned int>(channel) + 1);
    mClientControl->mPendingDescriptors[static_cast<std::size_t>(channel)] =
        std::make_unique<ClientDescriptorEx>(channel);
    mAdded.Set(static_cast<unsigned>(channel), 0u);
  }
  void onSubscriberDisconnected(int channel, hx::ErrorID error) override
  {
    if (channel >= 0 && !this->isShutDown()) {
      hx::threading::WriteHold hold(*this);
      AdjustManagmentStructs(static_cast<unsigned int>(channel) + 1);
      mClientControl->mPendingDescriptors[static_cast<std::size_t>(channel)].reset();
      mAdded.Reset(channel, 0);
      mRemoved.Set(static_cast<unsigned>(channel), 0u);
    }
    Base::onSubscriberDisconnected(channel, error);
  }

  // Widens every set and the bookkeeping to hold `channels` channels,
  // rounded up to whole 32-bit words; never narrows. The capacity.
  unsigned int AdjustManagmentStructs(unsigned int channels)
  {
    const std::uint64_t wanted = (std::uint64_t{channels} + 31) / 32 * 32;
    if (wanted <= mCapacity) return mCapacity;
    const hx::Point size(static_cast<int>(wanted), 1);
    mAdded.Resize(size);
    mRemoved.Resize(size);
    for (hx::StatBitArray& set : mSwitched) set.Resize(size);
    for (hx::StatBitArray& set : mEmpty) set.Resize(size);
    for (SharedClientControl::SpeedGroup& group : mClientControl->mSpeedGroups) group.members.Resize(size);
    mClientControl->mAllClients.Resize(size);
    mClientControl->mReadyClients.Resize(size);
    mClientControl->mDescriptors.resize(static_cast<std::size_t>(wanted));
    mClientControl->mPendingDescriptors.resize(static_cast<std::size_t>(wanted));
    mCapacity = static_cast<unsigned int>(wanted);
    return mCapacity;
  }

  // ---- the replay to a new subscriber ----
  // The object's state, then, to the same subscriber: the output lock (when
  // set), the monitors, the view region, the selected desktop added and
  // selected, the other desktops by name. Their pixels follow in the
  // membership flush that adds the subscriber.
  void serialize(sl::Message& message) const override
  {
    hx::threading::WriteHold hold(*this);
    const sl::AddressLabel* destination = message.getDestinationLabel();
    const bool asReference = this->isSynchronizedWith(destination);
    sl::IExternizable::serialize(message);
    if (asReference) return;
    auto& self = const_cast<WindowManagerProxy&>(*this);
    if (this->mOutputLocked) {
      const bool locked = true;
      self.remoteInvoke(subscriberOf(destination), &WindowManagerType::OnLockOutputEvent, locked);
    }
    self.remoteInvoke(subscriberOf(destination), &WindowManagerType::onChangeResolutionEvent, this->mPhysicallyMonitors);
    self.remoteInvoke(subscriberOf(destination), &WindowManagerType::onChangeViewRegion, this->mViewRegion);
    const auto selected = this->mDesktops.find(this->mSelectedDesktop);
    if (selected != this->mDesktops.end()) {
      replayDesktop(self, subscriberOf(destination), *selected);
      self.remoteInvoke(subscriberOf(destination), &WindowManagerType::OnSelectDesktopEvent, selected->first);
    }
    for (const auto& entry : this->mDesktops)
      if (entry.first != this->mSelectedDesktop) replayDesktop(self, subscriberOf(destination), entry);
  }

  // ---- desktop events ----
  void OnAddDesktopEvent(const std::string& name, NodePtr& node, bool flag, unsigned int number)
  {
    if (!node) return;
    hx::threading::WriteHold hold(*this);
    Base::OnAddDesktopEvent(name, node, flag, number);
    asProxy(*node).ConnectServerEvents(mRootExport, mClientControl);
    mRootExport.RequestRegionUpdate();
    this->remoteInvoke(sl::AddressLabel(), &WindowManagerType::OnAddDesktopEvent, name, node, flag, number);
  }
  void OnRemoveDesktopEvent(std::string& name)
  {
    hx::threading::WriteHold hold(*this);
    const std::string previous = this->mSelectedDesktop;
    Base::OnRemoveDesktopEvent(name);
    if (this->mSelectedDesktop != previous && this->mSelectedDesktop != Base::cInvalidDesktop)
      mRootExport.RequestRegionUpdate();
    this->remoteInvoke(sl::AddressLabel(), &WindowManagerType::OnRemoveDesktopEvent, name);
  }
  void OnSelectDesktopEvent(const std::string& name)
  {
    hx::threading::WriteHold hold(*this);
    const std::string previous = this->mSelectedDesktop;
    Base::OnSelectDesktopEvent(name);
    if (this->mSelectedDesktop == previous) return;
    if (previous != Base::cInvalidDesktop) {
      const auto found = this->mDesktops.find(previous);
      if (found != this->mDesktops.end() && found->second.node) geometryPass(*found->second.node);
    }
    mRootExport.RequestRegionUpdate();
    this->remoteInvoke(sl::AddressLabel(), &WindowManagerType::OnSelectDesktopEvent, name);
  }

  // ---- the flush ----
  void onLayerTimer(std::uint64_t now)
  {
    if (postElsewhere([now](WindowManagerProxy& self) { self.onLayerTimer(now); }, mPendingFlush)) return;
    SmartPtr<sl::RPC_Server> server;
    {
      hx::threading::ReadHold hold(*this);
      server = this->mRpcServer;
    }
    sl::RPC_Server::AccessRpcServerContext access(server);
    hx::threading::WriteHold hold(*this);
    ++mFlushRuns;
    if (now >= mNextStatisticsTime) {
      mNextStatisticsTime = now + cStatisticsPeriodQs;
      RelayStatistics::writeRecords(mStatisticsNames, *mClientControl);
    }
    const bool selected = this->mSelectedDesktop != Base::cInvalidDesktop;
    if (mCollector.regionChangeCount() != 0) {
      if (selected) {
        const auto found = this->mDesktops.find(this->mSelectedDesktop);
        if (found != this->mDesktops.end() && found->second.node) geometryPass(*found->second.node);
      }
      mCollector.AddContentChange();
    }
    const bool contentChanged = mCollector.contentChangeCount() != 0 && selected;
    if (mMeasurementCount % cMembershipPeriod != 0) {
      if (!contentChanged) return;
      mCollector.Reset();
      const bool removed = mRemoved.sumSetPositions() != 0;
      if (removed) mClientControl->removeClients(mRemoved);
      const auto found = this->mDesktops.find(this->mSelectedDesktop);
      if (found != this->mDesktops.end() && found->second.node)
        asProxy(*found->second.node).BroadcastDelta(mEmpty[0], mEmpty.data(), mRemoved);
      if (removed) mRemoved.Reset();
      ++mQuickFlushes;
      return;
    }
    bool switched = false;
    for (int g = 0; g < 4; ++g) switched = switched || mSwitched[static_cast<std::size_t>(g)].sumSetPositions() != 0;
    const bool removed = mRemoved.sumSetPositions() != 0;
    const bool added = mAdded.sumSetPositions() != 0;
    if (!removed && !added && !contentChanged && !switched) return;
    mCollector.Reset();
    if (removed) mClientControl->removeClients(mRemoved);
    if (added) mClientControl->AddClients(mAdded);
    for (const hx::StatBitArray& set : mSwitched) mClientControl->mSpeedGroupSwitches += set.sumSetPositions();
    for (const auto& entry : this->mDesktops)
      if (entry.second.node) asProxy(*entry.second.node).BroadcastDelta(mAdded, mSwitched.data(), mRemoved);
    if (added) mAdded.Reset();
    if (removed) mRemoved.Reset();
    for (hx::StatBitArray& set : mSwitched)
      if (set.sumSetPositions() != 0) set.Reset();
    ++mMembershipFlushes;
  }

  // ---- the measurement ----
  void updateSpeedGroupAssignmentEx(std::uint64_t now)
  {
    if (postElsewhere([now](WindowManagerProxy& self) { self.updateSpeedGroupAssignmentEx(now); },
                      SmartPtr<hx::threading::CountableEvent>()))
      return;
    SmartPtr<sl::RPC_Server> server;
    {
      hx::threading::ReadHold hold(*this);
      server = this->mRpcServer;
    }
    sl::RPC_Server::AccessRpcServerContext access(server);
    if (!access.granted()) return;
    ++mMeasurementRuns;
    if (now >= mNextMeasurementTime) {
      for (int g = 0; g < cSpeedGroups; ++g) measureGroup(*access.server(), g);
      mNextMeasurementTime = now + cMeasurementPeriodQs;
      mNextIntermediateTime = now + cIntermediateOffsetQs;
      ++mMeasurementCount;
      if (mMeasurementCount % cMembershipPeriod == 0) followTargets();
    } else if (now >= mNextIntermediateTime) {
      mNextIntermediateTime = now + cMeasurementPeriodQs;
      countDrained(*access.server());
    }
  }

  // ---- the target speed groups (nothing in the program sets one) ----
  // The channel moves towards the group one step per membership period;
  // false (nothing kept) for a group outside 0 to 4 or a negative channel.
  bool setTargetSpeedGroup(int channel, int group)
  {
    if (channel < 0 || group < 0 || group >= cSpeedGroups) return false;
    hx::threading::WriteHold hold(*this);
    mTargetSpeedGroups[channel] = group;
    return true;
  }
  std::map<int, int> targetSpeedGroups() const
  {
    hx::threading::ReadHold hold(*this);
    return mTargetSpeedGroups;
  }

  // ---- looks for tests and the layers above ----
  unsigned int capacity() const { return mCapacity; }
  const SmartPtr<SharedClientControl>& clientControl() const { return mClientControl; }
  ExportInterface& rootExport() { return mRootExport; }
  ExportInterface::ChangeCollector& collector() { return mCollector; }
  const hx::StatBitArray& addedSet() const { return mAdded; }
  const hx::StatBitArray& removedSet() const { return mRemoved; }
  const hx::StatBitArray& switchedSet(int group) const { return mSwitched[static_cast<std::size_t>(group)]; }
  std::uint32_t measurementCount() const { return mMeasurementCount; }
  std::uint64_t nextMeasurementTime() const { return mNextMeasurementTime; }
  std::uint64_t nextStatisticsTime() const { return mNextStatisticsTime; }
  const SmartPtr<hx::threading::CountableEvent>& pendingFlush() const { return mPendingFlush; }
  const RelayStatistics::Names& statisticsNames() const { return mStatisticsNames; }
  unsigned int flushTimerId() const { return mFlushTimerId; }
  unsigned int speedTimerId() const { return mSpeedTimerId; }
  // Flushes that broadcast, of either kind; flushes and measurements run
  // on the manager's thread.
  std::uint32_t quickFlushes() const { return mQuickFlushes; }
  std::uint32_t membershipFlushes() const { return mMembershipFlushes; }
  std::uint32_t flushRuns() const { return mFlushRuns; }
  std::uint32_t measurementRuns() const { return mMeasurementRuns; }

protected:
  // The pass over a desktop's tree that the flush and a change of the
  // selection run: the root's region at the origin, nothing opaque yet,
  // fill 0, a neutral filter, exporting.
  void geometryPass(WindowNodeType& root)
  {
    hx::Point position;
    hx::Region region;
    {
      hx::threading::ReadHold hold(root);
      position = root.m_properties.m_position;
      region = root.m_properties.m_windowRegion;
    }
    hx::Region clip = region;
    clip.OffsetRgn(position);
    hx::Rectlist opaque;
    opaque.reserve(8);
    const applicationsharing::ColorFilterUrpAdapter neutral;
    asProxy(root).UpdateServerRegion(hx::Point(-position.x, -position.y), region, opaque, clip, 0, neutral, true);
  }

private:
  static WindowNodeProxy<S>& asProxy(WindowNodeType& node) { return node; }

  void constructed()
  {
    mPendingFlush = new hx::threading::CountableEvent(1);
    mValidity = new ExportInterface::IsValid;
    mRootExport = ExportInterface(&mCollector, mValidity);
    mRootExport.setExporting(true);
    mClientControl = new SharedClientControl;
    const std::uint64_t now = hx::time::time_qs();
    mNextMeasurementTime = now + cMeasurementPeriodQs;
    mNextIntermediateTime = now + cFirstIntermediateQs;
    mNextStatisticsTime = now + cStatisticsPeriodQs;
    hx::time::LayerTimer* timer = hx::time::LayerTimer::GetDynamicSingletonPtr(16u);
    const int ticks = std::max(1, static_cast<int>(timer->ticksFromPeriodMs(cPeriodMs)));
    mSpeedTimerId = timer->SetTimer(hx::time::LayerTimer::QUEUE_FIRST, 99, &WindowManagerProxy::UpdateSpeedGroupAssignmentEx,
                                    this, ticks, nullptr, "WindowManagerProxy::WindowManagerProxy");
    mFlushTimerId = timer->SetTimer(hx::time::LayerTimer::QUEUE_NORMAL, 1, &WindowManagerProxy::LayerTimerCallback,
                                    this, ticks, nullptr, "WindowManagerProxy::WindowManagerProxy");
    mStatisticsNames = RelayStatistics::announce();
  }

  // The timers' callbacks, on the timer's thread.
  static void UpdateSpeedGroupAssignmentEx(void* context, const std::uint64_t& tickTimeQs)
  {
    static_cast<WindowManagerProxy*>(context)->updateSpeedGroupAssignmentEx(tickTimeQs);
  }
  static void LayerTimerCallback(void* context, const std::uint64_t& tickTimeQs)
  {
    auto* self = static_cast<WindowManagerProxy*>(context);
    if (self->mPendingFlush->getTicks() == 0) self->onLayerTimer(tickTimeQs);
  }

  // When the manager is bound to another thread than the calling one, posts
  // the work there (counted by `pending` when given) and answers true. The
  // posted call keeps the manager alive until it has run; a manager whose
  // end has begun gets nothing.
  template <class Work>
  bool postElsewhere(Work work, const SmartPtr<hx::threading::CountableEvent>& pending)
  {
    hx::threading::ThreadObj* owner = this->getThreadObj();
    if (owner == nullptr || pthread_equal(owner->getNativeId(), pthread_self())) return false;
    hx::smart_ptr::HoldAlive alive(this);
    if (alive.get() == nullptr) return true;
    auto call = [alive, self = this, work] { work(*self); };
    SmartPtr<hx::delegate::Foo_w_ArgsBase> posted(new hx::delegate::FunctorBox<decltype(call)>(
        call, SmartPtr<hx::threading::ThreadInfo>(), pending));
    hx::threading::post2thread(this->getThreadInfo(), posted);
    return true;
  }

  static void replayDesktop(WindowManagerProxy& self, const sl::AddressLabel& label,
                            const typename Desktops::value_type& entry)
  {
    NodePtr node = entry.second.node;
    self.remoteInvoke(label, &WindowManagerType::OnAddDesktopEvent, entry.first, node, entry.second.flag,
                      static_cast<unsigned int>(entry.second.number));
  }

  static std::int32_t toInt32(std::int64_t value)
  {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
  }

  // One group's measurement: pending bytes, the members' credits and the
  // ready set, then the group's own credit from its slowest member.
  void measureGroup(sl::RPC_Server& server, int g)
  {
    SharedClientControl& control = *mClientControl;
    SharedClientControl::SpeedGroup& group = control.mSpeedGroups[static_cast<std::size_t>(g)];
    const std::int64_t c = budget(g);
    const unsigned readyBefore = control.mReadyClients.sumSetPositions();
    std::int64_t slowest = 0;
    std::int64_t deficit = std::max<std::int64_t>(0, -std::int64_t{group.credit});
    for (hx::BitArray::iterator it(hx::Point(0, 0), group.members.bits()); !it.atEnd(); ++it) {
      const int channel = it.x();
      const std::int64_t pending = server.getPendingBytes(channel, cMeasuredPriority);
      slowest = std::max(slowest, pending);
      ClientDescriptorEx* record = control.descriptor(channel);
      if (record == nullptr) continue;
      if (g == 4) deficit += std::max<std::int64_t>(0, -std::int64_t{record->credit});
      if (pending - deficit > c) {
        const std::int32_t units = toInt32((pending - deficit - 1) / c);
        record->overloadUnits = toInt32(std::int64_t{record->overloadUnits} + units);
        record->totalUnits = toInt32(std::int64_t{record->totalUnits} + units);
      }
      record->pendingBytesAtLastMeasurement = toInt32(pending);
      record->maxPendingBytes = std::max(record->maxPendingBytes, record->pendingBytesAtLastMeasurement);
      record->credit = toInt32(std::min(std::int64_t{record->credit} + c, c));
      record->bytesSentAtLastMeasurement = record->bytesSent;
      if (record->credit > 0) control.mReadyClients.Set(static_cast<unsigned>(channel), 0u);
    }
    if (control.mReadyClients.sumSetPositions() != readyBefore) mRootExport.RequestExport();
    const std::int64_t refill = std::max<std::int64_t>(0, c - std::max<std::int64_t>(0, slowest - c));
    group.credit = toInt32(std::min(std::int64_t{group.credit} + refill, refill));
    group.bytesSentAtLastMeasurement = group.bytesSent;
  }

  // Between two measurements: what the slower groups' members drained.
  void countDrained(sl::RPC_Server& server)
  {
    SharedClientControl& control = *mClientControl;
    for (int g = 1; g < cSpeedGroups; ++g) {
      SharedClientControl::SpeedGroup& group = control.mSpeedGroups[static_cast<std::size_t>(g)];
      const std::int64_t c = budget(g);
      const std::int64_t groupSent = std::int64_t{group.bytesSent} - group.bytesSentAtLastMeasurement;
      if (g != 4 && groupSent < c) continue;
      for (hx::BitArray::iterator it(hx::Point(0, 0), group.members.bits()); !it.atEnd(); ++it) {
        ClientDescriptorEx* record = control.descriptor(it.x());
        if (record == nullptr) continue;
        std::int64_t drained = groupSent + record->pendingBytesAtLastMeasurement -
                               std::int64_t{server.getPendingBytes(it.x(), cMeasuredPriority)};
        if (g == 4) drained += std::int64_t{record->bytesSent} - record->bytesSentAtLastMeasurement;
        if (drained < c) continue;
        const std::int32_t units = toInt32(drained / c);
        record->drainUnits = toInt32(std::int64_t{record->drainUnits} + units);
        record->totalUnits = toInt32(std::int64_t{record->totalUnits} + units);
      }
    }
  }

  // One step towards each listed channel's target group.
  void followTargets()
  {
    SharedClientControl& control = *mClientControl;
    for (auto it = mTargetSpeedGroups.begin(); it != mTargetSpeedGroups.end();) {
      const int channel = it->first;
      ClientDescriptorEx* record = control.descriptor(channel);
      const bool present = record != nullptr && control.mAllClients.test(static_cast<unsigned>(channel), 0u);
      if (!present) {
        ++it;
        continue;
      }
      const int from = std::clamp(record->speedGroup, 0, cSpeedGroups - 1);
      if (from == it->second) {
        it = mTargetSpeedGroups.erase(it);
        continue;
      }
      if (mSwitched[static_cast<std::size_t>(from)].test(static_cast<unsigned>(channel), 0u)) {
        ++it;
        continue;
      }
      const int to = from + (it->second > from ? 1 : -1);
      ++record->switchCount;
      control.mSpeedGroups[static_cast<std::size_t>(from)].members.Reset(channel, 0);
      control.mSpeedGroups[static_cast<std::size_t>(to)].members.Set(static_cast<unsigned>(channel), 0u);
      mSwitched[static_cast<std::size_t>(from)].Set(static_cast<unsigned>(channel), 0u);
      record->speedGroup = to;
      if (to == it->second) {
        it = mTargetSpeedGroups.erase(it);
      } else {
        ++it;
      }
    }
    mRootExport.RequestExport();
  }

  unsigned int mFlushTimerId = hx::time::LayerTimer::INVALID_HANDLE;
  unsigned int mSpeedTimerId = hx::time::LayerTimer::INVALID_HANDLE;
  SmartPtr<hx::threading::CountableEvent> mPendingFlush;
  SmartPtr<ExportInterface::IsValid> mValidity;
  ExportInterface::ChangeCollector mCollector;
  ExportInterface mRootExport;
  SmartPtr<SharedClientControl> mClientControl;
  hx::StatBitArray mAdded;
  hx::StatBitArray mRemoved;
  std::array<hx::StatBitArray, cSpeedGroups> mSwitched;
  std::array<hx::StatBitArray, cSpeedGroups> mEmpty;
  unsigned int mCapacity = 0;
  std::uint64_t mNextMeasurementTime = 0;
  std::uint64_t mNextIntermediateTime = 0;
  std::uint32_t mMeasurementCount = 0;
  std::map<int, int> mTargetSpeedGroups;
  RelayStatistics::Names mStatisticsNames;
  std::uint64_t mNextStatisticsTime = 0;
  std::uint32_t mQuickFlushes = 0;
  std::uint32_t mMembershipFlushes = 0;
  std::uint32_t mFlushRuns = 0;
  std::uint32_t mMeasurementRuns = 0;
};

}  // namespace service
