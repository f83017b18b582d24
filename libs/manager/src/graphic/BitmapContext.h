#pragma once
// hx::BitmapContext: the platform's drawing context attached to a bitmap
// that owns its pixels. On this platform it holds nothing and never manages
// the pixel buffer, so a bitmap always allocates and frees its own buffer
// unless it wraps a QImage or was lent memory.
namespace hx {

class Bitmap;

class BitmapContext {
public:
  virtual ~BitmapContext();

  // A new context for the bitmap (the platform's kind).
  static BitmapContext* CreateBitmapContext(Bitmap* bitmap);
  // Whether contexts own the pixel buffers: false here.
  static bool IsContextManagingPixelBuffer();
};

}  // namespace hx
