#include "presentation/SubscribtionStateMatrix.h"

#include "graphic/Point.h"
#include "presentation/SerializationContext.h"
#include "time/Clock.h"

#include <cstring>
#include <mutex>

namespace sl {

namespace {
using Hold = std::lock_guard<const hx::threading::Lockable>;
}

SubscribtionStateMatrix::SubscribtionStateMatrix(const SubscribtionStateMatrix& other)
    : hx::threading::Lockable(), hx::StatBitArray()
{
  *this = other;
}

SubscribtionStateMatrix& SubscribtionStateMatrix::operator=(const SubscribtionStateMatrix& other)
{
  if (this == &other) return *this;
  hx::StatBitArray copy;
  std::int64_t time = -1;
  {
    Hold theirs(other);
    copy = other.bits();
    time = other.mStateChangeTime;
  }
  Hold mine(*this);
  static_cast<hx::StatBitArray&>(*this) = copy.bits();
  mStateChangeTime = time;
  return *this;
}

SubscribtionStateMatrix::~SubscribtionStateMatrix() = default;

void SubscribtionStateMatrix::adjustMinimumBitMaskSize(unsigned int columns)
{
  Hold hold(*this);
  if (static_cast<unsigned int>(width()) >= columns && height() >= cRows) return;
  unsigned int wanted = static_cast<unsigned int>(width());
  if (wanted < columns) wanted = (columns + 63u) & ~63u;
  hx::StatBitArray::Resize(hx::Point(static_cast<int>(wanted), cRows));
}

void SubscribtionStateMatrix::updateStateChangeTime(bool hadClientRoots)
{
  Hold hold(*this);
  if (hadClientRoots != hasClientRootSubscriber())
    mStateChangeTime = static_cast<std::int64_t>(hx::time::time_ms());
}

bool SubscribtionStateMatrix::Set(int channel, PropertyKey row)
{
  if (channel < 0) return false;
  Hold hold(*this);
  const bool had = hasClientRootSubscriber();
  adjustMinimumBitMaskSize(static_cast<unsigned int>(channel) + 1u);
  const bool changed = hx::StatBitArray::Set(static_cast<unsigned>(channel), static_cast<unsigned>(row)) != 0;
  updateStateChangeTime(had);
  return changed;
}

bool SubscribtionStateMatrix::Reset(int channel, PropertyKey row)
{
  if (channel < 0) return false;
  Hold hold(*this);
  if (channel >= width() || row >= height()) return false;
  const bool had = hasClientRootSubscriber();
  const bool changed = hx::StatBitArray::Reset(static_cast<unsigned>(channel), static_cast<unsigned>(row)) != 0;
  updateStateChangeTime(had);
  return changed;
}

void SubscribtionStateMatrix::ResetRow(PropertyKey row)
{
  Hold hold(*this);
  if (row >= height() || width() == 0) return;
  const bool had = hasClientRootSubscriber();
  hx::StatBitArray::Reset(hx::Rect(0, row, width(), row + 1));
  updateStateChangeTime(had);
}

void SubscribtionStateMatrix::ResetColumn(int channel)
{
  if (channel < 0) return;
  Hold hold(*this);
  if (channel >= width()) return;
  const bool had = hasClientRootSubscriber();
  hx::StatBitArray::Reset(hx::Rect(channel, 0, channel + 1, height()));
  updateStateChangeTime(had);
}

void SubscribtionStateMatrix::Reset()
{
  Hold hold(*this);
  const bool had = hasClientRootSubscriber();
  hx::StatBitArray::Reset();
  updateStateChangeTime(had);
}

void SubscribtionStateMatrix::AssignUnion(int dstRow, const hx::BitArray& src, int srcRow, int rows)
{
  Hold hold(*this);
  const bool had = hasClientRootSubscriber();
  adjustMinimumBitMaskSize(static_cast<unsigned int>(src.width()));
  hx::StatBitArray::AssignUnion(dstRow, src, srcRow, rows);
  updateStateChangeTime(had);
}

void SubscribtionStateMatrix::AssignSubtract(int dstRow, const hx::BitArray& src, int srcRow, int rows)
{
  Hold hold(*this);
  const bool had = hasClientRootSubscriber();
  adjustMinimumBitMaskSize(static_cast<unsigned int>(src.width()));
  hx::StatBitArray::AssignSubtract(dstRow, src, srcRow, rows);
  updateStateChangeTime(had);
}

int SubscribtionStateMatrix::getSetPositions(PropertyKey row) const
{
  Hold hold(*this);
  return rowCount(row);
}

std::uint32_t SubscribtionStateMatrix::getClientMask(PropertyKey row) const
{
  Hold hold(*this);
  if (rowCount(row) == 0 || width() == 0) return 0;
  std::uint32_t mask = 0;
  const int columns = width() < 32 ? width() : 32;
  for (int c = 0; c < columns; ++c)
    if (test(static_cast<unsigned>(c), 0)) mask |= 1u << c;
  return mask;
}

bool SubscribtionStateMatrix::hasClientRootSubscriber() const
{
  Hold hold(*this);
  return rowCount(CLIENT_ROOT_SUBSCRIBERS) != 0;
}

bool SubscribtionStateMatrix::hasClientRootSubscriber(int channel) const { return isSet(channel, CLIENT_ROOT_SUBSCRIBERS); }

bool SubscribtionStateMatrix::isSet(int channel, PropertyKey row) const
{
  Hold hold(*this);
  if (channel < 0 || channel >= width() || row >= height()) return false;
  return test(static_cast<unsigned>(channel), static_cast<unsigned>(row));
}

int SubscribtionStateMatrix::bitArrayInBitArray(PropertyKey row, const hx::StatBitArray& set) const
{
  Hold hold(*this);
  StatBitArrayContext scope(static_cast<unsigned int>(width() > set.width() ? width() : set.width()));
  hx::StatBitArray* copy = scope.array();
  if (row < height()) copy->Assign(0, *this, row, 1);
  return copy->bitArrayInBitArray(set);
}

}  // namespace sl
