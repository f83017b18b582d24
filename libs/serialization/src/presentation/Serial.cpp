#include "presentation/Serial.h"

#include <algorithm>

namespace sl {

PriorityLevel Serial::priorityMatrix[kLevels][kLevels];
bool Serial::shiftPriorityLevelMatrixInitialized = false;

const Serial::QoSBindings& Serial::GetQoSBindings()
{
  static const QoSBindings bindings = {{
      {0, 13, true},
      {1, 13, true},
      {2, 13, true},
      {2, 128, true},
      {2, 26, true},
      {1, 64, true},
      {1, 64, true},
      {3, 64, true},
      {3, 128, true},
  }};
  return bindings;
}

void Serial::InitPriorityMatrix()
{
  const QoSBindings& bindings = GetQoSBindings();
  for (int k = 0; k < kLevels; ++k) {
    for (int t = 0; t < kLevels; ++t) {
      // Walk from k towards t, counting levels of k's class, until |t - k|
      // of them are found; the last one found is the entry.
      const int step = t > k ? 1 : -1;
      const int wanted = t > k ? t - k : k - t;
      int entry = k;
      int found = 0;
      for (int level = k + step; found < wanted && level >= 0 && level < kLevels; level += step) {
        if (bindings[level].mClass == bindings[k].mClass) {
          entry = level;
          ++found;
        }
      }
      priorityMatrix[k][t] = entry;
    }
  }
  shiftPriorityLevelMatrixInitialized = true;
}

PriorityLevel Serial::ShiftPriorityLevel(PriorityLevel level, int shift)
{
  const int row = std::clamp(level, 0, kLevels - 1);
  const long long target = static_cast<long long>(level) + shift;
  const int column = static_cast<int>(std::clamp<long long>(target, 0, kLevels - 1));
  return priorityMatrix[row][column];
}

}  // namespace sl
