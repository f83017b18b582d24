#pragma once
// Which of a loop's forms runs: the plain C++ one or one of the processor's
// vector forms. The callers take the widest the processor runs; the tests
// ask for each in turn, so that every form is held to the plain one.
#include "bitmap_compression/CpuFeatures.h"

namespace service::bmp_processing {

enum class VectorForm { Plain, Avx2, Avx512 };

// Whether this processor runs the form. The 512-bit forms also use the
// 128/256-bit encodings of the wide instructions and byte permutes.
inline bool vectorFormRuns(VectorForm form)
{
#if defined(NORVALE_X86_VECTORS)
  static const bool wide = [] {
    __builtin_cpu_init();
    return cpuHasAvx512bw() && __builtin_cpu_supports("avx512vl") != 0 && __builtin_cpu_supports("avx512vbmi") != 0;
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
