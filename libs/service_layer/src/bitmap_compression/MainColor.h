#pragma once
// service::bmp_processing::MainColor: the tile classifier's memory of the
// colours that once filled large single-colour clouds. A cloud of such a
// colour may go to the palette layer even when it is small, so that text
// and frames keep their exact colour across tiles and updates.
//
// The registry holds at most kMaxEntries colours; a new colour arriving at
// a full registry first thins it out to the kShrinkTarget largest entries.
// It is never emptied. A plain value, used by its classifier's thread.
//
// The classifier asks it about every cloud of every tile: the few entries
// lie side by side in colour order, where a tree of them cost a walk of
// scattered nodes per question.
#include <cstdint>
#include <map>

namespace service::bmp_processing {

class MainColor {
public:
  static constexpr std::uint32_t kMaxEntries = 8;
  static constexpr std::uint32_t kShrinkTarget = 4;

  MainColor() = default;

  // A known colour adds the count to its entry; a new one enters with the
  // count, after dropping the smallest entries (the first in colour order on
  // ties) until kShrinkTarget remain, when the registry was full.
  void AddMainColor(std::uint32_t colour, int count);
  bool isMainColor(std::uint32_t colour) const
  {
    // All slots compared, the unused ones masked: no branch per entry.
    bool found = false;
    for (std::uint32_t i = 0; i < kMaxEntries; ++i) found |= (i < mSize) & (mColours[i] == colour);
    return found;
  }
  // The registry as colour → pixel count.
  std::map<std::uint32_t, std::int32_t> entries() const;
  // The registered colours in ascending order, size() of them.
  const std::uint32_t* colours() const { return mColours; }
  std::uint32_t size() const { return mSize; }

private:
  // The place of the first entry not below the colour.
  std::uint32_t placeOf(std::uint32_t colour) const;
  // Removes entry i, keeping the order of the others.
  void erase(std::uint32_t i);

  std::uint32_t mColours[kMaxEntries] = {};
  std::int32_t mCounts[kMaxEntries] = {};
  std::uint32_t mSize = 0;
};

}  // namespace service::bmp_processing
