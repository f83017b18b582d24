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
#else
inline bool cpuHasAvx2() { return false; }
inline bool cpuHasPopcnt() { return false; }
#endif

// Which of a loop's forms runs: the plain C++ one or one of the processor's
// vector forms. The callers take the widest the processor runs; the tests
// ask for each in turn, so that every form is held to the plain one.
enum class VectorForm { Plain, Avx2, Avx512 };

// Whether this processor runs the form. The 512-bit forms take the byte and
// word instructions, their 128/256-bit encodings and byte permutes (the
// check also asks whether the system saves the wide registers).
inline bool vectorFormRuns(VectorForm form)
{
#if defined(NORVALE_X86_VECTORS)
  static const bool wide = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
           __builtin_cpu_supports("avx512vl") != 0 && __builtin_cpu_supports("avx512vbmi") != 0;
  }();
  switch (form) {
    case VectorForm::Plain: return true;
    case VectorForm::Avx2: return cpuHasAvx2();
    case VectorForm::Avx512: return wide;
  }
  return false;
#else
  return form == VectorForm::Plain;
#endif
}

// The widest form the processor runs.
inline VectorForm widestVectorForm()
{
  static const VectorForm widest = vectorFormRuns(VectorForm::Avx512) ? VectorForm::Avx512
                                   : vectorFormRuns(VectorForm::Avx2) ? VectorForm::Avx2
                                                                      : VectorForm::Plain;
  return widest;
}

}  // namespace service::bmp_processing
