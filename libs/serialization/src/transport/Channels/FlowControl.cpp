#include "transport/Channels/FlowControl.h"

#include "command_line/OptionQueries.h"
#include "log/FullLog.h"
#include "log/LogContainer.h"
#include "log/LogLevels.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <sstream>

namespace sl {
namespace {

constexpr std::uint16_t cNoId = 0xFFFF;

std::uint32_t saturate32(std::uint64_t value)
{
  return value > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                           : static_cast<std::uint32_t>(value);
}

std::int64_t wallMs(const hx::time::DateTime& t) { return t.seconds() * 1000 + t.milliseconds(); }

template <class T>
void subtractAtMostAll(T& counter, std::uint64_t amount)
{
  counter = counter > amount ? static_cast<T>(counter - amount) : T(0);
}

// The worker is the only writer, so load and store need not be one step.
void subtractAtMostAll(std::atomic<std::uint64_t>& counter, std::uint64_t amount)
{
  const std::uint64_t value = counter.load(std::memory_order_relaxed);
  counter.store(value > amount ? value - amount : 0, std::memory_order_relaxed);
}

}  // namespace

FlowControl::MsgDescriptions FlowControl::MsgDescriptions::find(PriorityLevel priority) const
{
  MsgDescriptions found;
  for (const MsgDescription& record : *this)
    if (record.priority == priority) found.push_back(record);
  return found;
}

FlowControl::FlowControl() : FlowControl(hx::hasOption("enableFlowLog")) {}

FlowControl::FlowControl(bool flowLog)
{
  reset();
  if (flowLog) prepareAndOpenFlowLog();
}

FlowControl::~FlowControl() { mFlowLog.close(); }

void FlowControl::reset()
{
  mMinCycleTimeMs = 1000;
  mCurrentBandwidth = 16384;
  mBandwidth = 16384;
  mPendingPackages = 0;
  mPendingBytes = 0;
  mAcknowledgedPackages = 0;
  for (std::atomic<std::uint64_t>& bytes : mPendingBytesByPriority) bytes.store(0, std::memory_order_relaxed);
  mClockOffsetMs = 0;
  mClockSynced = false;
  mNextPackageId = 0;
}

std::uint16_t FlowControl::createPackageId()
{
  std::uint16_t id = mNextPackageId++;
  if (id == cNoId) id = mNextPackageId++;
  return id;
}

void FlowControl::recordOutgoingPackage(PriorityLevel priority, std::uint16_t packageId, std::uint32_t size)
{
  if (packageId == cNoId || priority == 7 || priority < 0 || priority > 8) return;
  const hx::time::DateTime now = hx::time::DateTime::Current();
  MsgDescription record;
  record.priority = priority;
  record.packageId = packageId;
  record.size = size;
  record.sendSec = now.seconds();
  record.sendMs = now.milliseconds();
  record.serial = ++mNewestSerial;
  mBytesRecorded += size;
  record.bytesUpTo = mBytesRecorded;
  mRecords.push_front(record);
  Waiting& waiting = mWaiting[packageId];
  ++waiting.count;
  waiting.newestSerial = record.serial;
  ++mPendingPackages;
  mPendingBytes = saturate32(std::uint64_t(mPendingBytes) + size);
  mPendingBytesByPriority[static_cast<std::size_t>(priority)].fetch_add(size, std::memory_order_relaxed);
}

void FlowControl::recordIncomingReceipt(std::uint16_t packageId, const hx::time::DateTime& stamp)
{
  // Only a record still waiting counts: the kept boundary record and a
  // repeated answer name ids that were acknowledged already.
  const std::size_t at = findWaiting(packageId);
  if (at == mRecords.size()) return;
  MsgDescription& record = mRecords[at];
  stopMeasure(record, stamp);
  forgetWaiting(record);
  addBoundaryCandidate(record);
  updateCycleTimeAndSyncClock(record, stamp);
  updateBandwidthAndCleanUp(at);
}

std::size_t FlowControl::findWaiting(std::uint16_t packageId) const
{
  const auto found = mWaiting.find(packageId);
  if (found == mWaiting.end()) return mRecords.size();
  if (found->second.newestSerial != 0) return indexOf(found->second.newestSerial);
  // The id came round again while an older package of it still waits.
  std::size_t at = 0;
  while (at < mRecords.size() && (mRecords[at].packageId != packageId || mRecords[at].acknowledged)) ++at;
  return at;
}

void FlowControl::addBoundaryCandidate(const MsgDescription& record)
{
  if (record.peerTimeMs < 1) return;
  auto after = mBoundaryCandidates.upper_bound(record.peerTimeMs);
  // A newer record with an earlier or equal peer time always wins over it.
  if (after != mBoundaryCandidates.begin() && std::prev(after)->second >= record.serial) return;
  // It wins over every older record with a later or equal peer time.
  auto from = mBoundaryCandidates.lower_bound(record.peerTimeMs);
  auto to = from;
  while (to != mBoundaryCandidates.end() && to->second <= record.serial) ++to;
  mBoundaryCandidates.erase(from, to);
  mBoundaryCandidates.emplace(record.peerTimeMs, record.serial);
}

void FlowControl::forgetWaiting(const MsgDescription& record)
{
  const auto found = mWaiting.find(record.packageId);
  if (found == mWaiting.end()) return;
  if (--found->second.count == 0)
    mWaiting.erase(found);
  else if (found->second.newestSerial == record.serial)
    found->second.newestSerial = 0;
}

void FlowControl::stopMeasure(MsgDescription& record, const hx::time::DateTime& stamp)
{
  record.sendTimeMs = static_cast<std::uint64_t>(record.sendSec * 1000 + record.sendMs);
  const std::int64_t now = wallMs(hx::time::DateTime::Current());
  record.ackTimeMs = static_cast<std::uint64_t>(now);
  if (mClockSynced) {
    record.peerTimeMs = wallMs(stamp) + mClockOffsetMs;
    record.timeToServerMs = static_cast<std::int32_t>(record.peerTimeMs - static_cast<std::int64_t>(record.sendTimeMs));
    const auto back = static_cast<std::int32_t>(now - record.peerTimeMs);
    record.timeFromServerMs = back < 0 ? 0 : back;
    record.cycleTimeMs = static_cast<std::uint32_t>(record.timeToServerMs) + static_cast<std::uint32_t>(record.timeFromServerMs);
  } else {
    record.peerTimeMs = 0;
    record.timeToServerMs = 0;
    record.timeFromServerMs = 0;
    record.cycleTimeMs = static_cast<std::uint32_t>(now - static_cast<std::int64_t>(record.sendTimeMs));
  }
  record.acknowledged = true;
  if (mPendingPackages > 0) --mPendingPackages;
  subtractAtMostAll(mPendingBytes, record.size);
  subtractAtMostAll(mPendingBytesByPriority[static_cast<std::size_t>(record.priority)], record.size);
  ++mAcknowledgedPackages;
}

void FlowControl::updateCycleTimeAndSyncClock(const MsgDescription& record, const hx::time::DateTime& stamp)
{
  if (record.cycleTimeMs >= mMinCycleTimeMs) return;
  mMinCycleTimeMs = record.cycleTimeMs;
  const std::int64_t offset = record.cycleTimeMs / 2 + std::int64_t(record.sendMs) +
                              (record.sendSec - stamp.seconds()) * 1000 - std::int64_t(stamp.milliseconds());
  mClockOffsetMs = static_cast<std::int32_t>(offset);
  mClockSynced = true;
}

void FlowControl::updateBandwidthAndCleanUp(std::size_t acknowledged)
{
  const MsgDescription& ack = mRecords[acknowledged];
  // The first record from the front whose peer time lies in 1..the send
  // time of this package: the newest such, which is a candidate.
  std::size_t boundary = mRecords.size();
  const auto candidate = mBoundaryCandidates.upper_bound(static_cast<std::int64_t>(ack.sendTimeMs));
  if (candidate != mBoundaryCandidates.begin()) boundary = indexOf(std::prev(candidate)->second);

  std::uint32_t n = 0;
  std::uint64_t sum = 0;
  const MsgDescription* oldest = nullptr;
  if (mClockSynced) {
    // The records from the acknowledged one to the boundary are a run of
    // consecutive serials: their count and bytes follow from its ends.
    const std::size_t end = boundary > acknowledged ? boundary : mRecords.size();
    oldest = &mRecords[end - 1];
    n = saturate32(end - acknowledged);
    sum = ack.bytesUpTo - (oldest->bytesUpTo - oldest->size);
    // 64-bit: sums of a few megabytes times 1000 pass 32 bits.
    const std::uint64_t rate = ack.timeToServerMs > 0 ? sum * 1000 / static_cast<std::uint64_t>(ack.timeToServerMs)
                                                      : sum * 1000;
    mCurrentBandwidth = saturate32(rate);
  }

  std::int64_t sendSpan = 0;
  std::int64_t receiveSpan = 0;
  if (oldest != nullptr) {
    sendSpan = static_cast<std::int64_t>(ack.sendTimeMs) - static_cast<std::int64_t>(oldest->sendTimeMs);
    receiveSpan = ack.peerTimeMs - oldest->peerTimeMs;
  }
  const auto halfToServer = static_cast<std::int64_t>(static_cast<std::uint32_t>(ack.timeToServerMs) / 2);
  if (n >= 2 && sendSpan >= 0 && sendSpan >= halfToServer) {
    if (sendSpan * 12 / 10 < receiveSpan)
      mBandwidth = mCurrentBandwidth;
    else
      mBandwidth = std::max(mBandwidth, mCurrentBandwidth);
  }

  if (mFlowLog.isOpen()) {
    std::ostringstream row;
    row << ack.size << ',' << mCurrentBandwidth << ',' << saturate32(sum) << ','
        << static_cast<std::uint32_t>(ack.timeToServerMs) << ',' << static_cast<std::uint32_t>(ack.timeFromServerMs)
        << ',' << n << ',' << static_cast<std::uint32_t>(sendSpan) << ',' << static_cast<std::uint32_t>(receiveSpan)
        << ',' << mBandwidth << '\n';
    mFlowLog.write(row.str());
    mFlowLog.flush();
  }

  // The boundary record stays as the reference of the next measurement.
  if (boundary < mRecords.size()) eraseOlderThan(boundary);
}

void FlowControl::eraseOlderThan(std::size_t boundary)
{
  const std::uint64_t kept = mRecords[boundary].serial;
  for (std::size_t i = boundary + 1; i < mRecords.size(); ++i)
    if (!mRecords[i].acknowledged) forgetWaiting(mRecords[i]);
  // Candidates rise in serial along the map: the erased ones lead it.
  while (!mBoundaryCandidates.empty() && mBoundaryCandidates.begin()->second < kept)
    mBoundaryCandidates.erase(mBoundaryCandidates.begin());
  mRecords.erase(mRecords.begin() + static_cast<std::ptrdiff_t>(boundary) + 1, mRecords.end());
}

std::uint64_t FlowControl::pendingBytes(PriorityLevel priority) const
{
  if (priority < 0 || priority > 8) return 0;
  return mPendingBytesByPriority[static_cast<std::size_t>(priority)].load(std::memory_order_relaxed);
}

std::string FlowControl::profileLine(PriorityLevel priority) const
{
  std::ostringstream line;
  line << "pending packages of prio " << priority << ": ";
  const MsgDescriptions found = mRecords.find(priority);
  for (auto it = found.rbegin(); it != found.rend(); ++it) line << '{' << it->packageId << ',' << it->size << "}, ";
  return line.str();
}

void FlowControl::logProfile(PriorityLevel priority) const
{
  if (!hx::FullLog::isLevelEnabled(hx::LogProfile)) return;
  hx::FullLog(hx::LogProfile).stream() << profileLine(priority);
}

std::string FlowControl::flowLogName(const hx::time::DateTime& when)
{
  std::string name = "flow_log_" + when.ToISO8601(true) + ".txt";
  std::replace_if(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\' || c == ':'; }, '_');
  return name;
}

void FlowControl::prepareAndOpenFlowLog()
{
  // The log folder is shared with other users: a new file only, never
  // through a link, the next free "~n" name when taken (also two flow
  // controls made within one second).
  const std::string path = hx::FullLog::gLogDirectory + "/" + flowLogName(hx::time::DateTime::Current());
  for (int attempt = 0; attempt < cNameAttempts; ++attempt) {
    const std::string name = hx::LogContainer::alternativeName(path, attempt);
    if (!mFlowLog.create(name)) continue;
    mFlowLogPath = name;
    mFlowLog.write(std::string(cFlowLogHeader) + "\n");
    mFlowLog.flush();
    return;
  }
}

}  // namespace sl
