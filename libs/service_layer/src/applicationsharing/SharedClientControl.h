#pragma once
// service::SharedClientControl: the subscriber bookkeeping of one shared
// screen. It holds a descriptor per subscriber (indexed by channel), the set
// of all subscribers, five speed groups with their byte credits and send
// statistics, the set of subscribers that may receive asynchronous data now,
// and the traffic counters and stopwatches that the relay logs. The
// relay-layer window manager creates it and sizes its sets and vectors; every
// node and content of the tree shares it through SmartPtr. The window
// contents spend the credits and count what they send and receive.
//
// Sets are one row high, one bit per channel, and as wide as the manager's
// capacity; the two descriptor vectors have that length too. Channels
// beyond that width are not part of the bookkeeping: operations leave them
// out.
//
// Threads: no lock of its own. The manager changes it on its thread (under
// its write lock except in the measurement) and the contents while they
// broadcast inside the manager's flush or receive deltas.
#include "applicationsharing/ClientDescriptorEx.h"
#include "delegate/Obj.h"
#include "graphic/StatBitArray.h"
#include "policies/SingleThreadPolicy.h"
#include "time/StopWatchCounter.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

namespace service {

class SharedClientControl : public hx::smart_ptr::Obj, public hx::SingleThreadPolicy {
public:
  static constexpr int cSpeedGroups = 5;

  // One speed group: its members, the credit of the synchronous path, its
  // traffic and the decayed statistics of its sends.
  struct SpeedGroup {
    static constexpr std::int32_t cDecayNumerator = 125;
    static constexpr std::int32_t cDecayDenominator = 128;

    // One send of `bytes` at `nowQs` (the layer timer's clock, µs):
    // interval sum = (now - last send) + interval sum × 125 / 128, byte
    // sum = bytes + byte sum × 125 / 128, one more send, last send = now.
    // Computed in 64 bits; a sum beyond the 32-bit range is stored as the
    // nearest 32-bit value (a long pause without sends does that).
    void recordSend(std::uint64_t nowQs, std::int32_t bytes);

    hx::StatBitArray members;
    std::int32_t credit = 0;
    std::int32_t bytesSent = 0;
    std::int32_t bytesSentAtLastMeasurement = 0;
    std::uint64_t lastSendQs = 0;
    std::int32_t decayedIntervalSum = 0;
    std::int32_t decayedByteSum = 0;
    std::uint32_t sendCount = 0;
  };

  // The stopwatches, in the order of the relay's effort statistics.
  enum Timing : int {
    TimeSerialization = 0,
    TimeDeserialization,
    TimeUpdateServerRegion,
    TimeSetAnyColorRect,
    TimeSwitchSyncToAsync,
    TimeBroadcastDeltaSync,
    TimeBroadcastDeltaAsync,
    TimeExtern,
    cTimings,
  };

  static std::atomic<std::uint32_t> gCreated;
  static std::atomic<std::uint32_t> gDestroyed;

  // Everything empty and 0; each group's last send is the clock's now.
  SharedClientControl();
  SharedClientControl(const SharedClientControl&) = delete;
  SharedClientControl& operator=(const SharedClientControl&) = delete;
  // Deletes every descriptor and pending descriptor.
  ~SharedClientControl() override;

  // The compression stream of an audience: groups 0 to 3 synchronous get
  // group + 1, group 4 gets 6 in either mode, everything else (asynchronous
  // delivery to groups 0 to 3, groups out of range) 5.
  static int GetCompressorId(int speedGroup, bool synchronous);

  // Moves each channel's pending descriptor (where there is one) into the
  // descriptors, and adds the channels to all subscribers and to group 0.
  // The added counter rises by the channels in the set.
  void AddClients(const hx::StatBitArray& channels);
  // Deletes the channels' descriptors and clears them from every group, all
  // subscribers and the ready set; pending descriptors stay. Returns the
  // number of channels in the set, by which the removed counter rises.
  unsigned removeClients(const hx::StatBitArray& channels);
  // Every ready subscriber is a subscriber.
  bool checkConsistency() const;

  // The descriptor of a channel, null for none or a channel out of range.
  ClientDescriptorEx* descriptor(int channel) const;

  std::vector<std::unique_ptr<ClientDescriptorEx>> mDescriptors;
  std::vector<std::unique_ptr<ClientDescriptorEx>> mPendingDescriptors;
  hx::StatBitArray mAllClients;
  std::array<SpeedGroup, cSpeedGroups> mSpeedGroups;
  hx::StatBitArray mReadyClients;

  std::uint32_t mClientsAdded = 0;
  std::uint32_t mClientsRemoved = 0;
  std::uint32_t mSpeedGroupSwitches = 0;
  std::uint32_t mBytesReceived = 0;
  std::uint32_t mBytesSentUnchanged = 0;
  std::uint32_t mBytesSentTranscoded = 0;
  std::uint32_t mReceivedSingleRows = 0;
  std::uint32_t mReceivedMultipleRows = 0;

  std::array<hx::time::StopWatchCounter, cTimings> mTimings{};
};

// Four lines, each after the log indentation: "received Bytes: <n>",
// "send Bytes: ??" (nothing counts all bytes sent), "Clients, added: <n>,
// removed: <n>, current: <n>, switched speed-group: <n>" and "received
// single rows: <n>, received multiple rows: <n>".
std::ostream& operator<<(std::ostream& os, const SharedClientControl& control);

}  // namespace service
