#include "graphic/BitmapContext.h"

#include "graphic/unix/BitmapContext_unix.h"

namespace hx {

BitmapContext::~BitmapContext() = default;

BitmapContext* BitmapContext::CreateBitmapContext(Bitmap* bitmap) { return new platform::BitmapContext_unix(bitmap); }

bool BitmapContext::IsContextManagingPixelBuffer() { return false; }

}  // namespace hx
