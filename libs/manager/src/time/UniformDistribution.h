#pragma once
// hx::time::UniformDistribution: a histogram of equal-width buckets from a
// lower bound on, with counts of the probes below it and at or past its last
// bucket; kept in a process-wide registry by name so that statistics can be
// collected and summed up (find, sum_up).
//
// Feeding (addprobe, reset) carries no lock: one thread feeds a distribution.
// The registry operations take the registry's re-entrant lock. Description and
// name are not copied: they must outlive the distribution and its copies
// (string literals, as a rule). A registered distribution leaves the registry
// when it is destroyed.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace hx::time {

class UniformDistribution {
public:
  // No buckets, zero bounds, no texts.
  UniformDistribution() = default;
  // `segments` buckets of `width` from `lowerBound` on; upperBound is printed
  // only. Sized and zeroed as after reset(); not registered.
  UniformDistribution(float lowerBound, float upperBound, float width, std::int32_t segments, const char* description,
                      const char* name);
  // A copy carries the values but is not registered.
  UniformDistribution(const UniformDistribution& other);
  UniformDistribution& operator=(const UniformDistribution& other);
  virtual ~UniformDistribution();

  // Counts one probe: bucket trunc((value - lower) / width); below when that
  // is negative, above when it is the number of segments or more. A value for
  // which no bucket follows (NaN, a width of 0 with the value at the bound)
  // counts as below.
  void addprobe(float value);
  // One zero bucket per segment (none for a negative count); below, above 0.
  void reset();

  void registerSelf();
  void unregisterSelf();
  static void insert(UniformDistribution* distribution);
  static void erase(UniformDistribution* distribution);

  std::vector<std::uint32_t> range() const { return mBuckets; }
  std::uint32_t lower_range() const { return mBelow; }
  std::uint32_t upper_range() const { return mAbove; }
  float lowerBound() const { return mLowerBound; }
  float upperBound() const { return mUpperBound; }
  float width() const { return mWidth; }
  std::int32_t segments() const { return mSegments; }
  const char* description() const { return mDescription; }
  const char* name() const { return mName; }

  // Head line (description, bounds, segments), then below, the buckets and
  // above on one line. A missing description sets the stream's bad state.
  std::ostream& operator<<(std::ostream& os) const;

  // Appends to *out a copy of every registered distribution whose name
  // matches the wildcard pattern ("*" any run, "?" one character), in
  // registry order. Nothing when out is null.
  static void find(std::vector<UniformDistribution>* out, const std::string& pattern);
  // Bucket-wise sum (as many buckets as the longest), below and above summed;
  // bounds, width, segments and texts of the first. Empty list: an empty
  // distribution. The result is not registered.
  static UniformDistribution sum_up(const std::vector<UniformDistribution>& distributions);

private:
  std::vector<std::uint32_t> mBuckets;
  std::uint32_t mBelow = 0;
  std::uint32_t mAbove = 0;
  float mLowerBound = 0;
  float mUpperBound = 0;
  float mWidth = 0;
  std::int32_t mSegments = 0;
  const char* mDescription = nullptr;
  const char* mName = nullptr;
};

std::ostream& operator<<(std::ostream& os, const UniformDistribution& distribution);

}  // namespace hx::time
