#pragma once
// hx::Bitmap: the image type of the whole system, a rectangle of 32-bit
// pixels (hx::RGBQUAD: bytes blue, green, red, alpha in memory) in one flat
// buffer, top row first, each row exactly width pixels (no padding). The
// alpha byte is a transparency (0 opaque, 255 fully transparent); the alpha
// flag tells whether a bitmap's alpha bytes mean anything.
//
// The screen codec reads and writes the buffer row by row, the window
// manager composes each shared screen into a bitmap that wraps a QImage, and
// the cursor picture, file icons and metafile pictures are bitmaps too.
//
// Size. A bitmap is empty (0 x 0, no buffer) when either requested dimension
// is not positive, or when width x height exceeds kMaxPixels: such a size is
// refused with a log line and Init returns false. New pixels are zero.
//
// Clip and origin. Each bitmap keeps one (clip region, origin) entry: the
// origin shifts drawing (logical position + origin = device position, a
// position in the buffer), and the clip region is kept in logical
// coordinates. Which operation uses which:
//   FillRect, FillTransparentRect: (rect ∩ clip) moved by the origin; with an
//     empty clip the rect moved by the origin.
//   GetMainColor: (clip, or the whole bitmap when the clip is empty) ∩
//     region, moved by the origin.
//   DrawPixelLocked, DrawRect, DrawLine: point + origin, drawn only when it
//     lies in the clip region (an empty clip draws nothing).
//   BitBlt with a region and an alpha choice: the source region moved so
//     that its bounding box's corner lands on origin + point, then ∩ clip
//     (as stored); an empty clip does not clip.
//   BitBlt of a byte lane, ExtractAlpha: source region ∩ clip taken in source
//     coordinates, then mapped as above.
//   AddAlphaChannel: (region ∩ clip) moved by the origin.
//   BitBltCopy: destination point + origin, no clip.
//   BitBltAlpha, BitBltCopyRegionEx, CopyDelta, the buffer forms of BitBlt,
//     Invert, ReplaceColor, ScaleBitBlt: device positions, neither origin
//     nor clip.
// Every operation that takes a rectangle, region or point touches only pixels
// inside the bitmaps concerned, whatever it is given; getPixel,
// GetPixelFromAddr and CopyRectUnchecked leave that to their callers.
//
// Blending reads the alpha byte as a transparency and mixes each channel as
// (a x w + b x (255 - w)) >> 8, so a fully opaque source gives channel x
// 255 / 256, truncated; blended pixels get alpha 0.
//
// Locking. Each bitmap is its own recursive lock (hx::threading::Lockable:
// lock, unlock, try_lock, usable with std::lock_guard). The operations
// documented "locks" take it for their whole run; Init,
// FillRect, SetClipping, FlipY and the pixel accessors do not, and
// DrawPixelLocked expects its caller to hold it. Of two bitmaps only this one
// is locked unless said otherwise.
//
// Bitmaps are reference counted (hx::smart_ptr::Obj) and shared through
// BitmapPtr (SmartPtr<hx::Bitmap>).
#include "ErrorID.h"
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"
#include "graphic/BitmapContext.h"
#include "graphic/Point.h"
#include "graphic/RGBQUAD.h"
#include "graphic/Rect.h"
#include "graphic/Region.h"
#include "threading/Lockable.h"

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class QImage;

namespace hx {

namespace mem {
class MemoryAtomList;
}

class Bitmap;
using BitmapPtr = SmartPtr<Bitmap>;

class Bitmap : public virtual smart_ptr::Obj, public virtual threading::Lockable {
public:
  // The most pixels one bitmap holds (512 MiB of pixel memory).
  static constexpr std::int64_t kMaxPixels = std::int64_t(1) << 27;
  // Bytes in pixel buffers that bitmaps allocated themselves (not those of a
  // QImage or lent through Init_wo_Context).
  static std::atomic<std::int64_t> m_allocatedMemory;

  // alpha flag := alpha; Init(width, height); the whole bitmap filled with
  // colour (its alpha byte cleared unless alpha). Locks.
  Bitmap(int width, int height, bool alpha, unsigned int colour);
  // alpha flag := alpha; with withQImage Init_w_QImage (alpha flag false),
  // else Init. Locks.
  Bitmap(int width, int height, bool alpha, bool withQImage);
  // alpha flag := alpha; Init(size.x, size.y). Locks.
  Bitmap(const Point& size, bool alpha);
  // A width x height copy of source: the source's alpha flag and clip region
  // (held to the new bounds, origin (0, 0)), then source blitted in at (0, 0)
  // with BitBlt(..., false). Locks this bitmap.
  Bitmap(int width, int height, const Bitmap& source);
  // alpha flag := false, then LoadFile; the result is not reported.
  Bitmap(const std::string& path, int alignWidth, int alignHeight, bool invertAlpha);
  // A picture with a transparency mask: alpha flag := true; LoadFile(path)
  // and, when that works and maskPath is not empty, the mask's red byte
  // (LoadBMPFile) becomes the alpha byte; with invertAlpha every alpha byte
  // is then inverted. Failures are not reported.
  Bitmap(const std::string& path, const std::string& maskPath, int alignWidth, int alignHeight, bool invertAlpha);
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  ~Bitmap() override;

  // ---- size and memory
  // Reallocates for a new size (pixels zero, background black, the clip the
  // whole bitmap, the origin kept). A refused size leaves an empty bitmap
  // and returns false. A bitmap over a QImage or lent memory lets go of it.
  bool Init(int width, int height);
  // A QImage of that size in format RGB32 owns the pixels; alpha flag false.
  // Returns false (empty bitmap) for a refused size.
  bool Init_w_QImage(int width, int height);
  // Uses width x height pixels the bitmap does not own (not freed, not
  // counted); the caller keeps them alive and large enough.
  void Init_wo_Context(unsigned int* pixels, int width, int height, bool alpha);
  bool isQImageManagingPixelBuffer() const { return static_cast<bool>(m_image); }
  // The QImage that owns the pixels (empty unless Init_w_QImage).
  const boost::shared_ptr<QImage>& qImage() const { return m_image; }

  int width() const { return m_width; }
  int height() const { return m_height; }
  Point GetSize() const { return Point(m_width, m_height); }
  Rect GetBounds() const { return Rect(0, 0, m_width, m_height); }
  bool isEmpty() const { return m_pixels == nullptr; }
  unsigned int* pixels() { return m_pixels; }
  const unsigned int* pixels() const { return m_pixels; }
  unsigned int* row(int y) { return m_pixels + std::size_t(y) * std::size_t(m_width); }
  const unsigned int* row(int y) const { return m_pixels + std::size_t(y) * std::size_t(m_width); }

  // ---- clip and origin
  const Region& GetClipping() const { return m_clipStack.back().first; }
  // clip := region ∩ the bitmap's bounds seen from the origin.
  void SetClipping(const Region& region);
  const Point& GetOrigin() const { return m_clipStack.back().second; }
  // origin += delta; the clip region does not move. Locks.
  void TranslateOrigin(const Point& delta);
  // TranslateOrigin(p - origin). Locks.
  void SetOrigin(const Point& p);

  // ---- pixels (unchecked: the caller keeps positions inside the bitmap)
  RGBQUAD getPixel(Point p) const { return m_pixels[std::size_t(p.y) * std::size_t(m_width) + std::size_t(p.x)]; }
  RGBQUAD getPixel(unsigned int x, unsigned int y) const
  {
    return m_pixels[std::size_t(y) * std::size_t(m_width) + x];
  }
  // The position of the pixel at or after a byte address in the buffer.
  Point GetPixelFromAddr(const void* address) const;

  // ---- drawing
  // Fills the targets with colour (alpha byte cleared unless the alpha flag).
  void FillRect(const Rect& rect, RGBQUAD colour);
  // Blends colour over the targets: channel := (colour x (255 - t) + old x
  // t) >> 8, alpha 0. Locks.
  void FillTransparentRect(const Rect& rect, unsigned char transparency, unsigned int colour);
  // FillTransparentRect for each rectangle of the region in banded order.
  void FillTransparentRegion(const Region& region, unsigned char transparency, unsigned int colour);
  // Sets the pixel at p + origin, alpha included, when it lies in the clip
  // region and in the bitmap. The caller holds the lock.
  void DrawPixelLocked(const Point& p, unsigned int colour);
  // The outline on the edge values themselves: rows top and bottom for x in
  // [left, right), columns left and right for y in [top, bottom). Locks.
  void DrawRect(const Rect& rect, unsigned int colour);
  // The straight line from a to b, both ends included, each step to the
  // neighbour nearest the ideal line (ties to the straight step). Locks.
  void DrawLine(const Point& a, const Point& b, unsigned int colour);
  // Pixels of rect (device positions) whose value is from become to. Locks.
  void ReplaceColor(const Rect& rect, unsigned int from, unsigned int to);
  // invertAlpha: alpha := 255 - alpha; reverseBytes: the value byte-swapped;
  // both: swapped, then the (former alpha) low byte inverted. Locks.
  void Invert(const Rect& rect, bool invertAlpha, bool reverseBytes);
  // Reverses the row order.
  void FlipY();

  // ---- blits and comparisons
  // Copies (source without alpha flag) or blends the source region. Blending
  // with flag true reads the source alpha as an opacity: (old x (255 - A) +
  // src x A) >> 8; with false as the transparency: (old x A + src x (255 -
  // A)) >> 8. Locks.
  void BitBlt(const Point& point, const Bitmap& source, const Region& region, bool flag);
  // Moves the source's byte lane at srcShift into this bitmap's lane at
  // dstShift (both 0, 8, 16 or 24, dstShift >= srcShift; others do nothing).
  // Locks.
  void BitBlt(const Point& point, const Bitmap& source, const Region& region, int dstShift, int srcShift);
  // Blends the source rect (moved by point, device positions) by the
  // source's transparency: (old x A + src x (255 - A)) >> 8, alpha 0. Locks
  // this bitmap, then the source.
  void BitBltAlpha(const Point& point, const Bitmap& source, const Rect& rect);
  // Copies the source rect to origin + point, alpha bytes included. Locks.
  void BitBltCopy(const Point& point, const Bitmap& source, const Rect& rect);
  // Copies the source pixels of region to (x, y) + point. Locks.
  void BitBltCopyRegionEx(const Point& point, const Bitmap& source, const Region& region);
  // Fills rect from the front of the buffer: (right - left) x 4 bytes per row,
  // top to bottom, bytes blue, green, red, alpha. The whole rectangle's bytes
  // are taken even where it reaches outside the bitmap (those are dropped);
  // a buffer that ends early leaves the remaining pixels unchanged. Locks.
  void BitBlt(const Rect& rect, mem::MemoryAtomList& buffer);
  // Appends rect in that form; pixels outside the bitmap are written as 0.
  // A rectangle whose bytes do not fit a buffer appends nothing (logged).
  // Locks.
  void BitBlt(mem::MemoryAtomList& buffer, const Rect& rect) const;
  // Transparency and colour from the green difference of this bitmap and
  // the source (a picture drawn on black and on white). Locks.
  void ExtractAlpha(const Point& point, const Bitmap& source, const Region& region);
  // Pixels of (region ∩ clip) moved by the origin whose four bytes lie
  // between those of low and high become black with transparency 255 - d,
  // d = their channel sum above low's (fully transparent beyond 255); the
  // alpha flag is set afterwards. Locks.
  void AddAlphaChannel(const Region& region, unsigned int low, unsigned int high);
  // For each source pixel of rect the pixel at point + (x - left, y - top)
  // becomes the source pixel when they differ in red, green or blue, else
  // TRANSPARENT_C. No lock.
  void CopyDelta(const Point& point, const Rect& rect, const Bitmap& source);
  // The most frequent colour (alpha cleared) among samples of the region,
  // count first; ties go to the smaller colour value; (0, 0) without
  // samples. Locks.
  std::pair<unsigned int, RGBQUAD> GetMainColor(const Region& region) const;
  // Same size and bytes. Otherwise false; for the same size the first
  // differing byte's pixel (GetPixelFromAddr) and the count of differing
  // bytes are reported. Locks.
  bool Equal(const Bitmap& other, Point& firstDifference, unsigned int* differenceCount) const;
  // Mean of the per-channel PSNR (red, green, blue) over the channels that
  // differ; 0 when none does; NaN for empty bitmaps or different sizes. Locks.
  float ComputePSNR(const Bitmap& other) const;
  // Bounding box of the pixels whose values differ; (width, height, 0, 0)
  // when none does; the union of both bounds for different sizes. Locks
  // other, then this bitmap.
  Rect GetDeltaBoundingRect(const Bitmap& other) const;

  // ---- files
  // By the path's ending (after the last ".", upper-cased): "BMP", "JPG" or
  // "JPEG", "PNG"; any other ending is logged ("File format <ending>
  // unknown, trying BMP... ") and read as BMP. Alignment and invertAlpha
  // serve BMP only.
  ErrorID LoadFile(const std::string& path, int alignWidth, int alignHeight, bool invertAlpha);
  // A BMP file: 24 bits per pixel read as 3-byte pixels (alpha 0), any other
  // count as 4-byte pixels (with invertAlpha each alpha byte inverted);
  // rows bottom to top for a positive height. The size is the file's,
  // rounded up to multiples of the alignments (below 1 counts as 1); the
  // padding is zero. Sizes that are not positive or too large give
  // hx_WrongFormat and leave the bitmap unchanged; a file shorter than its
  // header promises gives hx_CouldNotReadFile with the rows not read zero.
  // Locks.
  ErrorID LoadBMPFile(const std::string& path, int alignWidth, int alignHeight, bool invertAlpha);
  // A JPEG file (greyscale, colour and CMYK are read as RGB, alpha flag
  // false). A damaged or truncated stream gives hx_CouldNotReadFile (the
  // bitmap keeps its size and the rows read), an unsupported or too large
  // image hx_WrongFormat. Locks.
  ErrorID LoadJPGFile(const std::string& path);
  // A PNG file (unfiltered 8-bit true colour or palette; see IDAT): a stream
  // error is returned as it is, a stream without IHDR or IDAT or with a size
  // that is not positive or too large gives hx_WrongFormat (bitmap
  // unchanged), a row that does not decode its code. The alpha flag stays.
  // Locks while the pixels are filled.
  ErrorID LoadPNGFile(const std::string& path);
  // 54 header bytes, then 32-bit pixels with the alpha flag, else 24-bit rows
  // padded to 4 bytes; rows top to bottom (negative height). Locks.
  ErrorID SaveBMPFile(const std::string& path) const;
  // Baseline JPEG at the library's default quality (75), alpha dropped.
  // Locks.
  ErrorID SaveJPGFile(const std::string& path) const;
  // A true-colour PNG (alpha dropped). An unopenable file gives the system's
  // error (hx_CouldNotOpenFile without one), a failed write
  // hx_CouldNotWriteFile. Locks.
  ErrorID SaveTrueColorPNGFile(const std::string& path) const;
  // A PNG of the fixed 256-colour palette (3 bits red, 3 green, 2 blue); with
  // quantize every pixel also becomes its palette colour (alpha 0). Locks.
  ErrorID SavePalettePNGFile(const std::string& path, bool quantize);

  // "has buffer: yes|no, size: <point text>, row offset: <width x 4>".
  std::string toString() const;

  // Background colour, used by the window manager to fill its screen image.
  RGBQUAD m_background;
  // Whether the alpha bytes carry transparency.
  bool m_hasAlpha = false;

private:
  using ClipEntry = std::pair<Region, Point>;

  // Frees or lets go of the buffer and the context.
  void releasePixels();
  // Takes memory it does not own.
  void adopt(unsigned int* pixels, int width, int height, bool alpha);

  int m_width = 0;
  int m_height = 0;
  std::vector<ClipEntry> m_clipStack;
  unsigned int* m_pixels = nullptr;
  bool m_ownsPixels = false;
  std::unique_ptr<BitmapContext> m_context;
  boost::shared_ptr<QImage> m_image;
};

// Entry index of the fixed PNG palette: red (index >> 5) << 5, green
// ((index >> 2) & 7) << 5, blue (index & 3) << 6, alpha 0.
RGBQUAD TrueColorFromSingleColor(unsigned char index);

// Copies rect between two raw pixel buffers (strides in pixels) without any
// check: both buffers must hold the rectangle.
void CopyRectUnchecked(unsigned int* dst, const unsigned int* src, unsigned int dstStride, unsigned int srcStride,
                       const Rect& rect);

}  // namespace hx
