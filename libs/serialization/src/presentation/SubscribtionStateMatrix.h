#pragma once
// sl::SubscribtionStateMatrix: which channels subscribe a remote object, and
// in which role. Columns are channel ids, the four rows the roles
// (PropertyKey). The matrix keeps when row 3 (client roots) last changed
// between empty and non-empty, which the automatic life cycle measures its
// delay from.
//
// Every operation takes the matrix's own re-entrant lock; callers may hold
// it across several operations (std::lock_guard on the matrix). Lock order:
// an object's lock, or a multiplexer's main lock, before this one.
// Channels below 0 are ignored by Set and Reset.
#include "graphic/StatBitArray.h"
#include "threading/Lockable.h"

#include <cstdint>

namespace hx {
class BitArray;
}

namespace sl {

enum PropertyKey : int {
  SUBSCRIBERS = 0,
  ROOT_SUBSCRIBERS = 1,
  WEAK_ROOT_SUBSCRIBERS = 2,
  CLIENT_ROOT_SUBSCRIBERS = 3,
};

class SubscribtionStateMatrix : public hx::threading::Lockable, public hx::StatBitArray {
public:
  static constexpr int cRows = 4;

  SubscribtionStateMatrix() = default;
  // A copy of the bits and the state-change time (under the other's lock).
  SubscribtionStateMatrix(const SubscribtionStateMatrix& other);
  SubscribtionStateMatrix& operator=(const SubscribtionStateMatrix& other);
  ~SubscribtionStateMatrix() override;

  // One bit; Set widens first. The result: whether the bit changed.
  bool Set(int channel, PropertyKey row);
  bool Reset(int channel, PropertyKey row);
  void ResetRow(PropertyKey row);
  void ResetColumn(int channel);
  void Reset();
  // Unite or remove `rows` rows of the source from `srcRow` on into the
  // rows from `dstRow` on; both widen to the source's width first.
  void AssignUnion(int dstRow, const hx::BitArray& src, int srcRow, int rows);
  void AssignSubtract(int dstRow, const hx::BitArray& src, int srcRow, int rows);
  // At least `columns` columns (rounded up to 64) and 4 rows; bits stay.
  void adjustMinimumBitMaskSize(unsigned int columns);
  // Moves the state-change time to now when row 3's emptiness differs
  // from `hadClientRoots`.
  void updateStateChangeTime(bool hadClientRoots);

  int getSetPositions(PropertyKey row) const;
  // The first 32 bits of row 0 when `row` has members, else 0.
  std::uint32_t getClientMask(PropertyKey row) const;
  bool hasClientRootSubscriber() const;
  bool hasClientRootSubscriber(int channel) const;
  // Whether `set` lies in the row: 1 all (also for an empty set), 2 some,
  // 0 none.
  int bitArrayInBitArray(PropertyKey row, const hx::StatBitArray& set) const;
  // Whether the channel's bit is set in the row (false outside the matrix).
  bool isSet(int channel, PropertyKey row) const;

  // -1 until row 3 first changes; ms of hx::time::time_ms.
  std::int64_t mStateChangeTime = -1;
};

}  // namespace sl
