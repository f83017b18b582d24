#pragma once
// hx::razad_rand: the program's seeded pseudo-random generator, the Park–Miller
// minimal standard (state = 16807 * state mod 2^31 - 1), stepped without a
// division. The sequence of a seed is fixed to the bit: the stored-text
// scrambler reads its texts back with it, and callers that pass their own
// generator rely on the same seed giving the same draws.
//
// Not for secrets: a seed folds to fewer than 2^23 values. Passwords, lock
// codes and keys come from the operating system's random source (the pattern
// functions without a generator, RandomPattern.h).
//
// A generator is a plain value; copying it copies the sequence. One generator
// may be shared between threads: every draw advances the state atomically, so
// no two draws receive the same step, and the numbers drawn by all threads
// together are exactly the generator's sequence, interleaved. Seeding while
// other threads draw is allowed but leaves their order undefined.
#include <boost/shared_ptr.hpp>

#include <atomic>
#include <cstdint>

namespace hx {

struct Rect;

class razad_rand {
public:
  // Seeds with initGenerator(createValidSeed(seed)).
  explicit razad_rand(unsigned long seed);
  razad_rand(const razad_rand& other);
  razad_rand& operator=(const razad_rand& other);

  static razad_rand createWithSeed(unsigned long seed);
  static boost::shared_ptr<razad_rand> createPtrWithSeed(unsigned long seed);
  // Seeded from the process and thread ids, a stack address, the time of day
  // and the hardware addresses of the network interfaces.
  static razad_rand create();
  // Folds a 64-bit seed to a value below 2^23 (exact as a float).
  static float createValidSeed(unsigned long seed);

  // Reseeds from the integer part of `seed` and drops a stored Gaussian spare.
  // Seeds whose low 31 bits would leave the generator on a fixed point of the
  // step (0 and 2^31 - 1, such as negative or huge values) start from 1.
  void initGenerator(float seed);
  // Advances the state and returns it: 1 .. 2^31 - 2.
  unsigned long getRand();
  long longrand();
  // Sets the state to the low 31 bits of `seed` (1 for 0) without a step.
  void slongrand(unsigned long seed);
  // The state that follows `state`; no generator changes.
  static long nextlongrand(long state);

  // A standard normal deviate (polar method); every second call returns the
  // spare of the previous pair without drawing.
  float getGasDev();
  // Stores sqrt(1 / (2 * rate * 10^(levelDb / 10))); a rate of 0 gives infinity.
  void setStandardDerivation(float levelDb, float rate);
  float getStandardDerivation() const;

  // A random rectangle inside `r` (possibly empty); `r` itself, without a
  // draw, when it is empty.
  Rect operator()(const Rect& r);

  // Self-test: prints the state 10000 steps after 1 (1043618065), keeps it as
  // the state and returns 0.
  long chkrnd();

private:
  void setState(std::uint64_t state);

  std::atomic<float> mStandardDeviation{0.0f};
  // The Gaussian spare: its float bits in the low 32 bits, kHasSpare when set,
  // so that a spare is handed out once even when threads share the generator.
  std::atomic<std::uint64_t> mSpare{0};
  std::atomic<std::uint64_t> mState{1};
};

}  // namespace hx
