#pragma once
// flash::MATRIX: the SWF MATRIX record (scale and rotate in 16.16 fixed
// point, translation in twips). A plain value; one thread at a time.
#include <cstdint>

namespace hx::mem {
class MemoryAtomList;
}

namespace flash {

class MATRIX {
public:
  bool hasScale = false;
  bool hasRotate = false;
  bool hasTranslate = false;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  float rotateSkew0 = 0.0f;
  float rotateSkew1 = 0.0f;
  std::int32_t translateX = 0;
  std::int32_t translateY = 0;

  // Appends the encoded record to the list. Scale and rotate values are
  // floored after × 65536 and clamped to the signed 32-bit range.
  void serialize(hx::mem::MemoryAtomList& list) const;
};

}  // namespace flash
