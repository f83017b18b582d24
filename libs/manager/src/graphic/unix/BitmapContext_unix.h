#pragma once
// The drawing context of this platform: bitmaps draw into their own buffers,
// so it keeps nothing (not even the bitmap it is made for).
#include "graphic/BitmapContext.h"

namespace hx::platform {

class BitmapContext_unix : public BitmapContext {
public:
  explicit BitmapContext_unix(Bitmap* bitmap);
  ~BitmapContext_unix() override;
};

}  // namespace hx::platform
