#pragma once
// service::bmp_processing::LayeredBitmapEx::JpegCoder: the one libjpeg coder
// of the process (LayeredBitmapEx::gSharedCoder). Its compression and
// decompression objects share the tables fixed by Init: RGB input coded as
// YCbCr with 2×2 luminance sampling (one 16×16 tile is one MCU), quality 40
// with baseline tables, the standard Huffman tables. The decoder was given
// those tables by a tables-only datastream, so abbreviated strips (which
// leave the tables out) decode with it and with no other decoder.
//
// Errors. libjpeg's messages become LogError lines. A fatal error does not
// end the process: every operation runs its libjpeg calls through run(),
// which gives them a setjmp error exit; on a fatal error both objects are
// aborted (jpeg_abort_*) and run() answers false, the tables staying in
// place. Before each decoding the decoder's tables are put back as Init
// left them, so a datastream that defines tables of its own cannot change
// what later strips decode with. A step given to run() must keep no C++
// object with a destructor alive while it calls libjpeg.
//
// Thread rule: the coder is a re-entrant lock; hold it (std::lock_guard) for
// as long as its objects or its scanline buffer are used. Init takes no lock
// and runs once, from the first layered bitmap's constructor.
#include "bitmap_compression/DctTile.h"
#include "bitmap_compression/JpegMemory.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "threading/Lockable.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <jpeglib.h>
#include <memory>

namespace service::bmp_processing {

class LayeredBitmapEx::JpegCoder : public hx::threading::Lockable {
public:
  // 16 rows of 8192 RGB pixels: one strip of 512 tiles. Decoding reads a
  // strip's RGB rows into it; coding pixels lays the strip's luminance and
  // chroma samples into it instead (LayeredBitmapJpeg.cpp).
  static constexpr int kScanlineWidth = 8192;
  static constexpr int kScanlineRowBytes = 3 * kScanlineWidth;
  static constexpr int kScanlineBytes = 16 * kScanlineRowBytes;
  static constexpr int kQuality = 40;

  JpegCoder();
  ~JpegCoder() override;

  // Prepares the shared coder once per process.
  static void Init();
  static void output_message(j_common_ptr info);
  [[noreturn]] static void error_exit(j_common_ptr info);

  using Step = void (*)(JpegCoder& coder, void* context);
  // Runs the step under the error exit; false after a fatal libjpeg error.
  bool run(Step step, void* context);
  // Puts the decoder's tables back as Init left them.
  void restoreTables();

  bool initialized() const { return mInitialized; }
  jpeg_compress_struct& compressor() { return mCompress; }
  jpeg_decompress_struct& decompressor() { return mDecompress; }
  unsigned char* scanlines() { return mScanlines.get(); }
  const JpegMemory& compressMemory() const { return mCompressMemory; }
  const JpegMemory& decompressMemory() const { return mDecompressMemory; }
  // One strip's worth of decoded tiles, filled before they are handed to a
  // layered bitmap, so that a strip that fails to decode changes no tile.
  DctTile* scratchTiles() { return mScratchTiles.get(); }
  // The scanline buffer's row stride in 32-bit units, as the tiles' 24-bit
  // copies take it.
  static constexpr int kScanlineStride = kScanlineRowBytes / 4;

private:
  struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf* exit;
  };

  void init();

  std::unique_ptr<unsigned char[]> mScanlines;
  std::unique_ptr<DctTile[]> mScratchTiles;
  jpeg_compress_struct mCompress{};
  jpeg_decompress_struct mDecompress{};
  // The objects' working memory, kept from strip to strip.
  JpegMemory mCompressMemory;
  JpegMemory mDecompressMemory;
  ErrorManager mError{};
  JQUANT_TBL mQuant[NUM_QUANT_TBLS]{};
  bool mHasQuant[NUM_QUANT_TBLS] = {};
  JHUFF_TBL mDcHuff[NUM_HUFF_TBLS]{};
  JHUFF_TBL mAcHuff[NUM_HUFF_TBLS]{};
  bool mHasDc[NUM_HUFF_TBLS] = {};
  bool mHasAc[NUM_HUFF_TBLS] = {};
  bool mInitialized = false;
};

}  // namespace service::bmp_processing
