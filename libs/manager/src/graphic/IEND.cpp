#include "graphic/IEND.h"

namespace hx {

IEND::IEND() : PngChunk("IEND") {}

IEND::~IEND() = default;

}  // namespace hx
