#pragma once
// sl::Serial: the quality-of-service class of each message priority level,
// and the matrix that shifts a level by steps among the levels of its own
// class, stopping at the class's last level in that direction.
//
// GetQoSBindings builds its table on first use (thread-safe). The matrix is
// filled once by InitPriorityMatrix at the library's start, before any
// reader runs, and never changed; ShiftPriorityLevel needs it filled.
#include "presentation/TransportProperties.h"

#include <array>
#include <cstdint>

namespace sl {

class Serial {
public:
  static constexpr int kLevels = 9;

  // One binding per priority level; shifting uses only the class.
  struct QoSBinding {
    std::int32_t mClass;
    std::int32_t mValue;
    bool mFlag;
  };
  using QoSBindings = std::array<QoSBinding, kLevels>;

  static const QoSBindings& GetQoSBindings();
  static void InitPriorityMatrix();
  // The level `shift` steps from `level` within its class; the target index
  // level + shift is clamped to 0..8, and a level outside 0..8 is clamped
  // the same way.
  static PriorityLevel ShiftPriorityLevel(PriorityLevel level, int shift);

  static PriorityLevel priorityMatrix[kLevels][kLevels];
  static bool shiftPriorityLevelMatrixInitialized;
};

}  // namespace sl
