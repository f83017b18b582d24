#pragma once
// hx::IEND: the chunk that ends a PNG stream (no data).
#include "graphic/PngChunk.h"

namespace hx {

class IEND : public PngChunk {
public:
  IEND();
  ~IEND() override;
};

}  // namespace hx
