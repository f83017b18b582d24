#include "razad_rand.h"

#include "graphic/Rect.h"
#include "threading/Thread.h"

#include <QNetworkInterface>

#include <boost/make_shared.hpp>

#include <bit>
#include <cmath>
#include <cstdio>
#include <sys/time.h>

namespace hx {
namespace {

constexpr std::uint64_t kModulus = 0x7FFFFFFF;  // 2^31 - 1
constexpr std::uint64_t kHasSpare = std::uint64_t{1} << 32;

// 16807 * s mod 2^31 - 1 by Carta's method: the product is split at bit 31
// and the high part folded back in, twice, instead of dividing.
constexpr std::uint64_t step(std::uint64_t s)
{
  std::uint64_t lo = 16807 * (s & 0xFFFF);
  const std::uint64_t hi = 16807 * (s >> 16);
  lo += (hi & 0x7FFF) << 16;
  if (lo > kModulus)
    lo = (lo & kModulus) + 1;
  lo += hi >> 15;
  if (lo > kModulus)
    lo = (lo & kModulus) + 1;
  return lo;
}

std::uint64_t environmentSeed()
{
  int onStack = 0;
  timeval now{};
  gettimeofday(&now, nullptr);
  std::uint64_t v = static_cast<std::uint64_t>(threading::GetCurrentProcessID());
  v ^= reinterpret_cast<std::uintptr_t>(&onStack);
  v ^= static_cast<std::uint64_t>(now.tv_sec) * 1000000 + static_cast<std::uint64_t>(now.tv_usec);
  v ^= static_cast<std::uint64_t>(threading::GetCurrentThreadId()) << 32;
  const auto interfaces = QNetworkInterface::allInterfaces();
  for (const QNetworkInterface& netInterface : interfaces) {
    if (netInterface.flags().testFlag(QNetworkInterface::IsLoopBack))
      continue;
    const QByteArray address = netInterface.hardwareAddress().toLatin1();
    for (qsizetype i = 0; i < address.size(); ++i) {
      const auto code = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<signed char>(address[i])));
      v ^= code << ((8 * i) & 56);
    }
  }
  return v;
}

}  // namespace

razad_rand::razad_rand(unsigned long seed) { initGenerator(createValidSeed(seed)); }

razad_rand::razad_rand(const razad_rand& other)
    : mStandardDeviation(other.mStandardDeviation.load(std::memory_order_relaxed)),
      mSpare(other.mSpare.load(std::memory_order_relaxed)),
      mState(other.mState.load(std::memory_order_relaxed))
{
}

razad_rand& razad_rand::operator=(const razad_rand& other)
{
  mStandardDeviation.store(other.mStandardDeviation.load(std::memory_order_relaxed), std::memory_order_relaxed);
  mSpare.store(other.mSpare.load(std::memory_order_relaxed), std::memory_order_relaxed);
  mState.store(other.mState.load(std::memory_order_relaxed), std::memory_order_relaxed);
  return *this;
}

razad_rand razad_rand::createWithSeed(unsigned long seed) { return razad_rand(seed); }

boost::shared_ptr<razad_rand> razad_rand::createPtrWithSeed(unsigned long seed)
{
  return boost::make_shared<razad_rand>(seed);
}

razad_rand razad_rand::create() { return razad_rand(environmentSeed()); }

float razad_rand::createValidSeed(unsigned long seed)
{
  const std::uint64_t s = seed;
  const std::uint64_t folded = ((s ^ (s >> 23)) & 0x7FFFFF) ^ (s >> 46);
  return static_cast<float>(folded);
}

void razad_rand::initGenerator(float seed)
{
  mSpare.store(0, std::memory_order_relaxed);
  // Out of range, the integer part is what the processor's conversion gives
  // (the lowest 64-bit number), without undefined behaviour.
  const std::int64_t whole = std::isfinite(seed) && std::fabs(seed) < 0x1p63f ? static_cast<std::int64_t>(seed)
                                                                                : INT64_MIN;
  std::uint64_t s = static_cast<std::uint64_t>(whole) & kModulus;
  if (s == 0 || s == kModulus)
    s = 1;
  setState(step(s));
}

void razad_rand::setState(std::uint64_t state) { mState.store(state, std::memory_order_relaxed); }

unsigned long razad_rand::getRand()
{
  // One compare-and-swap per draw: each successful exchange owns one step.
  std::uint64_t current = mState.load(std::memory_order_relaxed);
  std::uint64_t next = step(current);
  while (!mState.compare_exchange_weak(current, next, std::memory_order_relaxed))
    next = step(current);
  return next;
}

long razad_rand::longrand() { return static_cast<long>(getRand()); }

void razad_rand::slongrand(unsigned long seed) { setState(seed == 0 ? 1 : (seed & kModulus)); }

long razad_rand::nextlongrand(long state) { return static_cast<long>(step(static_cast<std::uint64_t>(state))); }

float razad_rand::getGasDev()
{
  const std::uint64_t spare = mSpare.exchange(0, std::memory_order_relaxed);
  if (spare & kHasSpare)
    return std::bit_cast<float>(static_cast<std::uint32_t>(spare));
  float p = 0;
  float q = 0;
  float r = 0;
  do {
    const double u1 = static_cast<double>(getRand()) / static_cast<double>(kModulus);
    const double u2 = static_cast<double>(getRand()) / static_cast<double>(kModulus);
    p = static_cast<float>(2.0 * u1 - 1.0);
    q = static_cast<float>(2.0 * u2 - 1.0);
    r = p * p + q * q;
  } while (r >= 1.0f);
  // r is never 0: 2u - 1 is an odd multiple of 1 / (2^31 - 1).
  const double fac = std::sqrt(-2.0 * std::log(static_cast<double>(r)) / r);
  mSpare.store(kHasSpare | std::bit_cast<std::uint32_t>(static_cast<float>(p * fac)), std::memory_order_relaxed);
  return static_cast<float>(q * fac);
}

void razad_rand::setStandardDerivation(float levelDb, float rate)
{
  const double deviation = std::sqrt(0.5 / static_cast<double>(rate) / std::exp(levelDb * 0.2302585093));
  mStandardDeviation.store(static_cast<float>(deviation), std::memory_order_relaxed);
}

float razad_rand::getStandardDerivation() const { return mStandardDeviation.load(std::memory_order_relaxed); }

Rect razad_rand::operator()(const Rect& r)
{
  if (r.right <= r.left || r.bottom <= r.top)
    return r;
  // Unsigned differences: the width of (INT32_MIN, INT32_MAX) fits, an int does not.
  const std::uint32_t w = static_cast<std::uint32_t>(r.right) - static_cast<std::uint32_t>(r.left);
  const std::uint32_t h = static_cast<std::uint32_t>(r.bottom) - static_cast<std::uint32_t>(r.top);
  const std::uint32_t x = static_cast<std::uint32_t>(getRand() % w);
  const std::uint32_t y = static_cast<std::uint32_t>(getRand() % h);
  // x < w and y < h, so both remaining spans are at least 1.
  const std::uint32_t dw = static_cast<std::uint32_t>(getRand() % (w - x));
  const std::uint32_t dh = static_cast<std::uint32_t>(getRand() % (h - y));
  const auto at = [](std::int32_t origin, std::uint32_t offset) {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(origin) + offset);
  };
  return Rect{at(r.left, x), at(r.top, y), at(r.left, x + dw), at(r.top, y + dh)};
}

long razad_rand::chkrnd()
{
  constexpr long kSeed = 1;
  constexpr long kReps = 10000;
  std::printf("seed %ld for %ld reps...\n", kSeed, kReps);
  std::uint64_t s = kSeed;
  for (long i = 0; i < kReps; ++i)
    s = step(s);
  setState(s);
  std::printf("%ld\n", static_cast<long>(s));
  return 0;
}

}  // namespace hx
