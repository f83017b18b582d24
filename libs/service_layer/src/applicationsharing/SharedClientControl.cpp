#include "applicationsharing/SharedClientControl.h"

#include "applicationsharing/HeldInt32.h"
#include "log/LogManipulators.h"
#include "time/Clock.h"

#include <algorithm>
#include <ostream>

namespace service {

std::atomic<std::uint32_t> SharedClientControl::gCreated{0};
std::atomic<std::uint32_t> SharedClientControl::gDestroyed{0};

namespace {

// Gaps this far from 0 saturate the sum whatever the decayed part adds, so
// holding them there keeps the 64-bit sum from overflowing itself.
constexpr std::int64_t cGapLimit = std::int64_t{1} << 40;

}  // namespace

void SharedClientControl::SpeedGroup::recordSend(std::uint64_t nowQs, std::int32_t bytes)
{
  const std::int64_t gap = nowQs >= lastSendQs
                               ? static_cast<std::int64_t>(std::min<std::uint64_t>(nowQs - lastSendQs, cGapLimit))
                               : -static_cast<std::int64_t>(std::min<std::uint64_t>(lastSendQs - nowQs, cGapLimit));
  decayedIntervalSum = heldToInt32(gap + std::int64_t{decayedIntervalSum} * cDecayNumerator / cDecayDenominator);
  decayedByteSum = heldToInt32(std::int64_t{bytes} + std::int64_t{decayedByteSum} * cDecayNumerator / cDecayDenominator);
  ++sendCount;
  lastSendQs = nowQs;
}

SharedClientControl::SharedClientControl()
{
  const std::uint64_t now = hx::time::time_qs();
  for (SpeedGroup& group : mSpeedGroups) group.lastSendQs = now;
  ++gCreated;
}

SharedClientControl::~SharedClientControl()
{
  ++gDestroyed;
}

int SharedClientControl::GetCompressorId(int speedGroup, bool synchronous)
{
  if (speedGroup == 4) return 6;
  if (speedGroup >= 0 && speedGroup <= 3 && synchronous) return speedGroup + 1;
  return 5;
}

ClientDescriptorEx* SharedClientControl::descriptor(int channel) const
{
  if (channel < 0 || static_cast<std::size_t>(channel) >= mDescriptors.size()) return nullptr;
  return mDescriptors[static_cast<std::size_t>(channel)].get();
}

void SharedClientControl::AddClients(const hx::StatBitArray& channels)
{
  if (channels.sumSetPositions() == 0) return;
  for (hx::BitArray::iterator it(hx::Point(0, 0), channels.bits()); !it.atEnd(); ++it) {
    const auto channel = static_cast<std::size_t>(it.x());
    if (channel >= mPendingDescriptors.size() || channel >= mDescriptors.size()) continue;
    // A channel without a pending descriptor keeps the descriptor it has.
    if (mPendingDescriptors[channel]) mDescriptors[channel] = std::move(mPendingDescriptors[channel]);
  }
  mAllClients.AssignUnion(0, channels.bits(), 0, 1);
  mSpeedGroups[0].members.AssignUnion(0, channels.bits(), 0, 1);
  mClientsAdded += channels.sumSetPositions();
}

unsigned SharedClientControl::removeClients(const hx::StatBitArray& channels)
{
  const unsigned removed = channels.sumSetPositions();
  if (removed == 0) return 0;
  for (hx::BitArray::iterator it(hx::Point(0, 0), channels.bits()); !it.atEnd(); ++it) {
    const auto channel = static_cast<std::size_t>(it.x());
    if (channel < mDescriptors.size()) mDescriptors[channel].reset();
  }
  for (SpeedGroup& group : mSpeedGroups) group.members.AssignSubtract(0, channels.bits(), 0, 1);
  mAllClients.AssignSubtract(0, channels.bits(), 0, 1);
  mReadyClients.AssignSubtract(0, channels.bits(), 0, 1);
  mClientsRemoved += removed;
  return removed;
}

bool SharedClientControl::checkConsistency() const
{
  return mAllClients.bitArrayInBitArray(mReadyClients) == 1;
}

std::ostream& operator<<(std::ostream& os, const SharedClientControl& control)
{
  os << hx::tab << "received Bytes: " << control.mBytesReceived << '\n';
  os << hx::tab << "send Bytes: ??" << '\n';
  os << hx::tab << "Clients, added: " << control.mClientsAdded << ", removed: " << control.mClientsRemoved
     << ", current: " << control.mAllClients.sumSetPositions()
     << ", switched speed-group: " << control.mSpeedGroupSwitches << '\n';
  os << hx::tab << "received single rows: " << control.mReceivedSingleRows
     << ", received multiple rows: " << control.mReceivedMultipleRows << '\n';
  return os;
}

}  // namespace service
