#include "time/UniformDistribution.h"

#include "BasicServiceText.h"

#include <algorithm>
#include <mutex>
#include <ostream>
#include <set>

namespace hx::time {
namespace {

struct Registry {
  std::recursive_mutex lock;
  std::set<UniformDistribution*> distributions;  // ordered by address
};

Registry& registry()
{
  // Never destroyed: distributions with static lifetime leave it at exit.
  static Registry* r = new Registry;
  return *r;
}

}  // namespace

UniformDistribution::UniformDistribution(float lowerBound, float upperBound, float width, std::int32_t segments,
                                         const char* description, const char* name)
  : mLowerBound(lowerBound), mUpperBound(upperBound), mWidth(width), mSegments(segments), mDescription(description),
    mName(name)
{
  reset();
}

UniformDistribution::UniformDistribution(const UniformDistribution& other) = default;
UniformDistribution& UniformDistribution::operator=(const UniformDistribution& other) = default;

UniformDistribution::~UniformDistribution() { unregisterSelf(); }

void UniformDistribution::addprobe(float value)
{
  const float quotient = (value - mLowerBound) / mWidth;
  if (!(quotient > -1.0f)) {
    ++mBelow;
    return;
  }
  // Compared before the cut, so that no out-of-range float is converted.
  if (static_cast<double>(quotient) >= static_cast<double>(mSegments)) {
    ++mAbove;
    return;
  }
  const auto bucket = static_cast<size_t>(static_cast<std::int32_t>(quotient));
  if (bucket < mBuckets.size())
    ++mBuckets[bucket];
  else
    ++mAbove;  // buckets not sized for the segments
}

void UniformDistribution::reset()
{
  mBuckets.assign(static_cast<size_t>(std::max<std::int32_t>(mSegments, 0)), 0);
  mBelow = 0;
  mAbove = 0;
}

void UniformDistribution::insert(UniformDistribution* distribution)
{
  if (!distribution) return;
  Registry& r = registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  r.distributions.insert(distribution);
}

void UniformDistribution::erase(UniformDistribution* distribution)
{
  Registry& r = registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  r.distributions.erase(distribution);
}

void UniformDistribution::registerSelf() { insert(this); }

void UniformDistribution::unregisterSelf() { erase(this); }

std::ostream& UniformDistribution::operator<<(std::ostream& os) const
{
  if (!mDescription) {
    os.setstate(std::ios::badbit);
    return os;
  }
  os << mDescription << ", exeeds lower bound (<" << mLowerBound << ")," << mSegments
     << " probe segments, exeeds upper bound (>= " << mUpperBound << ")" << std::endl;
  os << mBelow;
  for (std::uint32_t count : mBuckets) os << ", " << count;
  os << ", " << mAbove;
  return os;
}

std::ostream& operator<<(std::ostream& os, const UniformDistribution& distribution)
{
  return distribution.operator<<(os);
}

void UniformDistribution::find(std::vector<UniformDistribution>* out, const std::string& pattern)
{
  if (!out) return;
  Registry& r = registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  for (const UniformDistribution* d : r.distributions)
    if (hx::basic_service::EqualsWildcard(d->mName ? d->mName : "", pattern)) out->push_back(*d);
}

UniformDistribution UniformDistribution::sum_up(const std::vector<UniformDistribution>& distributions)
{
  if (distributions.empty()) return UniformDistribution();
  UniformDistribution sum(distributions.front());
  sum.mBuckets.clear();
  sum.mBelow = 0;
  sum.mAbove = 0;
  for (const UniformDistribution& d : distributions) {
    if (d.mBuckets.size() > sum.mBuckets.size()) sum.mBuckets.resize(d.mBuckets.size(), 0);
    for (size_t i = 0; i < d.mBuckets.size(); ++i) sum.mBuckets[i] += d.mBuckets[i];
    sum.mBelow += d.mBelow;
    sum.mAbove += d.mAbove;
  }
  return sum;
}

}  // namespace hx::time
