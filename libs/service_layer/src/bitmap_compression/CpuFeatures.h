#pragma once
// Whether this processor has the vector instructions the codec's loops may
// choose at run time, asked once per process: one build runs on any x86-64
// and takes the wider forms where they are there.
//
// NORVALE_X86_VECTORS: the compiler can build such loops (per-function
// target attributes and the intrinsics), whatever the build's own target.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define NORVALE_X86_VECTORS 1
#endif

namespace service::bmp_processing {

#if defined(NORVALE_X86_VECTORS)
inline bool cpuHasAvx2()
{
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}
// The single-instruction bit count (older than AVX2, but a CPU feature of its
// own).
inline bool cpuHasPopcnt()
{
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("popcnt") != 0;
  }();
  return has;
}
// AVX-512 with its byte and word forms (one row of a tile per vector); the
// check also asks whether the system saves the wide registers.
inline bool cpuHasAvx512bw()
{
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
  }();
  return has;
}
#else
inline bool cpuHasAvx2() { return false; }
inline bool cpuHasPopcnt() { return false; }
inline bool cpuHasAvx512bw() { return false; }
#endif

}  // namespace service::bmp_processing
