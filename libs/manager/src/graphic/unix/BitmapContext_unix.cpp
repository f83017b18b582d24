#include "graphic/unix/BitmapContext_unix.h"

namespace hx::platform {

BitmapContext_unix::BitmapContext_unix(Bitmap*) {}

BitmapContext_unix::~BitmapContext_unix() = default;

}  // namespace hx::platform
