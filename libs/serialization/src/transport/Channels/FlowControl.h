#pragma once
// sl::FlowControl: the package ids of one binary channel and the record of
// its sent message packages until the peer acknowledges them. From the
// answers' stamps it estimates the clock offset to the peer, one-way and
// round-trip times and the peer's receive rate; the pending bytes per
// priority are what the rest of the system reads. Rows of every measurement
// go to the flow log, a comma-separated file in the log folder that the
// process option "enableFlowLog" switches on.
//
// Thread rule: no lock; its adapter calls it on the stack's worker thread.
// Only pendingBytes may be called on any thread: the per-priority counts
// are atomics written on the worker alone.
//
// Bad input: an answer naming an id with no unacknowledged record changes
// nothing, so a repeated answer cannot count a package twice; no counter
// goes below 0. The flow log is always a new file (no link followed, a
// taken name gets "~1", "~2", ... before ".txt"); one that cannot be made
// drops its rows silently.
#include "log/LogFile.h"
#include "policies/SingleThreadPolicy.h"
#include "presentation/TransportProperties.h"
#include "time/DateTime.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>

namespace sl {

class FlowControl : public hx::SingleThreadPolicy {
public:
  struct MsgDescription {
    PriorityLevel priority = 0;
    std::uint16_t packageId = 0xFFFF;
    std::uint32_t size = 0;
    std::int64_t sendSec = 0;
    std::uint32_t sendMs = 0;
    std::uint64_t sendTimeMs = 0;
    std::int64_t peerTimeMs = -1;
    std::uint64_t ackTimeMs = 0;
    std::int32_t timeToServerMs = 0;
    std::int32_t timeFromServerMs = 0;
    std::uint32_t cycleTimeMs = 0;
    bool acknowledged = false;
    // Position in the sequence of all records (the front's is the highest)
    // and the bytes of every record up to and including this one: an
    // acknowledgement finds its record and sums a run of records without
    // walking the packages still in flight.
    std::uint64_t serial = 0;
    std::uint64_t bytesUpTo = 0;
  };

  class MsgDescriptions : public std::deque<MsgDescription> {
  public:
    // Copies of the records of that priority, newest first.
    MsgDescriptions find(PriorityLevel priority) const;
  };

  static constexpr char cFlowLogHeader[] =
      "Own Package Size (Bytes) , Current Bandwidth (Bytes/s), Pending Packages Size (Bytes), TimeToServer (ms), "
      "TimeFromServerMs (ms), Pending Packages, Send Duration of Pendings Packages (ms (incl. own)), Rec Duration "
      "of Pendings Packages (ms (incl. own)), Bandwidth ((byte/second) ";
  static constexpr int cNameAttempts = 100;

  // Opens the flow log when the process option "enableFlowLog" is given.
  FlowControl();
  // As above, with the flow log switched on or off by the caller.
  explicit FlowControl(bool flowLog);
  ~FlowControl() override;
  FlowControl(const FlowControl&) = delete;
  FlowControl& operator=(const FlowControl&) = delete;

  // 0, 1, ..., 0xFFFE, 0, ...; never 0xFFFF.
  std::uint16_t createPackageId();
  // Records a sent package; version-0 packages (id 0xFFFF) and the
  // channel's own control packages (priority 7) are not recorded.
  void recordOutgoingPackage(PriorityLevel priority, std::uint16_t packageId, std::uint32_t size);
  // An acknowledgement or greeting response naming `packageId`, built by
  // the peer at `stamp`.
  void recordIncomingReceipt(std::uint16_t packageId, const hx::time::DateTime& stamp);
  // Bytes recorded at that priority and not acknowledged (0 outside 0..8).
  std::uint64_t pendingBytes(PriorityLevel priority) const;
  void logProfile(PriorityLevel priority) const;
  // The profile line's text.
  std::string profileLine(PriorityLevel priority) const;

  std::uint32_t minCycleTimeMs() const { return mMinCycleTimeMs; }
  std::uint32_t currentBandwidth() const { return mCurrentBandwidth; }
  std::uint32_t bandwidth() const { return mBandwidth; }
  std::uint32_t pendingPackages() const { return mPendingPackages; }
  std::uint32_t pendingBytesTotal() const { return mPendingBytes; }
  std::uint32_t acknowledgedPackages() const { return mAcknowledgedPackages; }
  std::int32_t clockOffsetMs() const { return mClockOffsetMs; }
  bool clockSynced() const { return mClockSynced; }
  const MsgDescriptions& records() const { return mRecords; }
  // The flow log's path; empty when none is open.
  const std::string& flowLogPath() const { return mFlowLogPath; }

  // The flow log's name for a creation time: "flow_log_", the UTC time with
  // '_' for ':', ".txt".
  static std::string flowLogName(const hx::time::DateTime& when);

private:
  void reset();
  void prepareAndOpenFlowLog();
  void stopMeasure(MsgDescription& record, const hx::time::DateTime& stamp);
  void updateCycleTimeAndSyncClock(const MsgDescription& record, const hx::time::DateTime& stamp);
  void updateBandwidthAndCleanUp(std::size_t acknowledged);
  // Index in mRecords of the newest unacknowledged record with the id;
  // mRecords.size() when there is none.
  std::size_t findWaiting(std::uint16_t packageId) const;
  std::size_t indexOf(std::uint64_t serial) const { return static_cast<std::size_t>(mNewestSerial - serial); }
  void forgetWaiting(const MsgDescription& record);
  void eraseOlderThan(std::size_t boundary);
  void addBoundaryCandidate(const MsgDescription& record);

  std::uint32_t mMinCycleTimeMs = 1000;
  std::uint32_t mCurrentBandwidth = 16384;
  std::uint32_t mBandwidth = 16384;
  std::uint32_t mPendingPackages = 0;
  std::uint32_t mPendingBytes = 0;
  std::uint32_t mAcknowledgedPackages = 0;
  std::array<std::atomic<std::uint64_t>, 9> mPendingBytesByPriority{};
  std::int32_t mClockOffsetMs = 0;
  bool mClockSynced = false;
  hx::LogFile mFlowLog;
  std::string mFlowLogPath;
  MsgDescriptions mRecords;
  std::uint16_t mNextPackageId = 0;
  // Indexes over mRecords, kept with it. Per id, the unacknowledged records
  // (how many, and the newest one's serial, 0 when that is not known after
  // an id came round again).
  struct Waiting {
    std::uint32_t count = 0;
    std::uint64_t newestSerial = 0;
  };
  std::unordered_map<std::uint16_t, Waiting> mWaiting;
  // The boundary is the newest acknowledged record whose peer time is at
  // most a given time. Only records no newer one beats at an earlier or
  // equal peer time can be it: those, by peer time, with serials rising
  // along (peer time -> serial).
  std::map<std::int64_t, std::uint64_t> mBoundaryCandidates;
  std::uint64_t mNewestSerial = 0;
  std::uint64_t mBytesRecorded = 0;
};

}  // namespace sl
