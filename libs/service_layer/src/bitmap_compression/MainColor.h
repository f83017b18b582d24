#pragma once
// service::bmp_processing::MainColor: the tile classifier's memory of the
// colours that once filled large single-colour clouds. A cloud of such a
// colour may go to the palette layer even when it is small, so that text
// and frames keep their exact colour across tiles and updates.
//
// The registry holds at most kMaxEntries colours; a new colour arriving at
// a full registry first thins it out to the kShrinkTarget largest entries.
// It is never emptied. A plain value, used by its classifier's thread.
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
  bool isMainColor(std::uint32_t colour) const { return mColours.count(colour) != 0; }
  const std::map<std::uint32_t, std::int32_t>& entries() const { return mColours; }

private:
  std::map<std::uint32_t, std::int32_t> mColours;
  std::uint32_t mMaxEntries = kMaxEntries;
  std::uint32_t mShrinkTarget = kShrinkTarget;
};

}  // namespace service::bmp_processing
