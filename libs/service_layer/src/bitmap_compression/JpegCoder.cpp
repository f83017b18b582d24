#include "bitmap_compression/JpegCoder.h"

#include "bitmap_compression/JpegDecoderEx.h"
#include "bitmap_compression/JpegEncoderEx.h"
#include "log/FullLog.h"
#include "mem/MemoryAtomList.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace service::bmp_processing {

LayeredBitmapEx::JpegCoder LayeredBitmapEx::gSharedCoder;

LayeredBitmapEx::JpegCoder::JpegCoder() = default;

LayeredBitmapEx::JpegCoder::~JpegCoder()
{
  if (!mInitialized) return;
  jpeg_destroy_compress(&mCompress);
  jpeg_destroy_decompress(&mDecompress);
}

void LayeredBitmapEx::JpegCoder::output_message(j_common_ptr info)
{
  char text[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, text);
  HX_LOG(hx::LogError) << "jpeg: " << text;
}

void LayeredBitmapEx::JpegCoder::error_exit(j_common_ptr info)
{
  (*info->err->output_message)(info);
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  if (manager->exit == nullptr) {
    // Only reachable through a libjpeg call outside run(), which the coder
    // never makes; carrying on would corrupt the shared objects.
    HX_LOG(hx::LogError) << "jpeg: fatal error outside a guarded operation";
    std::abort();
  }
  std::longjmp(*manager->exit, 1);
}

bool LayeredBitmapEx::JpegCoder::run(Step step, void* context)
{
  std::jmp_buf exit;
  std::jmp_buf* const previous = mError.exit;
  mError.exit = &exit;
  if (setjmp(exit) != 0) {
    mError.exit = previous;
    // A step's progress hook lives in its frame, which is gone now.
    mCompress.progress = nullptr;
    mDecompress.progress = nullptr;
    jpeg_abort_compress(&mCompress);
    jpeg_abort_decompress(&mDecompress);
    return false;
  }
  step(*this, context);
  mError.exit = previous;
  mCompress.progress = nullptr;
  mDecompress.progress = nullptr;
  return true;
}

void LayeredBitmapEx::JpegCoder::Init()
{
  // Layered bitmaps are made on several threads; the first one prepares.
  static std::once_flag once;
  std::call_once(once, [] { gSharedCoder.init(); });
}

namespace {

struct InitContext {
  JpegEncoderEx* encoder;
  JpegDecoderEx* decoder;
  int headerResult;
};

}  // namespace

void LayeredBitmapEx::JpegCoder::init()
{
  mCompress.err = jpeg_std_error(&mError.pub);
  mError.pub.error_exit = &error_exit;
  mError.pub.output_message = &output_message;
  mDecompress.err = &mError.pub;
  // Creating the objects cannot fail but for a version mismatch or memory,
  // which ends the process as any allocation failure does.
  jpeg_create_compress(&mCompress);
  jpeg_create_decompress(&mDecompress);
  mCompressMemory.install(reinterpret_cast<j_common_ptr>(&mCompress));
  mDecompressMemory.install(reinterpret_cast<j_common_ptr>(&mDecompress));
  mInitialized = true;

  hx::mem::MemoryAtomList tables;
  JpegEncoderEx encoder(tables);
  InitContext context{&encoder, nullptr, 0};
  const bool done = run(
      [](JpegCoder& coder, void* ctx) {
        auto* c = static_cast<InitContext*>(ctx);
        jpeg_compress_struct& compress = coder.compressor();
        compress.in_color_space = JCS_RGB;
        compress.input_components = 3;
        jpeg_set_defaults(&compress);
        jpeg_set_quality(&compress, kQuality, TRUE);
        c->encoder->attach(compress);
        jpeg_write_tables(&compress);
      },
      &context);
  // The decoder reads the list once the encoder has written the tables.
  JpegDecoderEx reader(tables);
  context.decoder = &reader;
  const bool read = done && run(
                                [](JpegCoder& coder, void* ctx) {
                                  auto* c = static_cast<InitContext*>(ctx);
                                  c->decoder->attach(coder.decompressor());
                                  c->headerResult = jpeg_read_header(&coder.decompressor(), FALSE);
                                },
                                &context);
  if (!read || context.headerResult != JPEG_HEADER_TABLES_ONLY) {
    HX_LOG(hx::LogError) << "jpeg: the shared tables could not be prepared";
  }
  for (int i = 0; i < NUM_QUANT_TBLS; ++i) {
    mHasQuant[i] = mDecompress.quant_tbl_ptrs[i] != nullptr;
    if (mHasQuant[i]) mQuant[i] = *mDecompress.quant_tbl_ptrs[i];
  }
  for (int i = 0; i < NUM_HUFF_TBLS; ++i) {
    mHasDc[i] = mDecompress.dc_huff_tbl_ptrs[i] != nullptr;
    if (mHasDc[i]) mDcHuff[i] = *mDecompress.dc_huff_tbl_ptrs[i];
    mHasAc[i] = mDecompress.ac_huff_tbl_ptrs[i] != nullptr;
    if (mHasAc[i]) mAcHuff[i] = *mDecompress.ac_huff_tbl_ptrs[i];
  }
  mScanlines = std::make_unique<unsigned char[]>(kScanlineBytes);
  mScratchTiles = std::make_unique<DctTile[]>(kStripTiles);
}

void LayeredBitmapEx::JpegCoder::restoreTables()
{
  for (int i = 0; i < NUM_QUANT_TBLS; ++i)
    if (mHasQuant[i] && mDecompress.quant_tbl_ptrs[i] != nullptr) *mDecompress.quant_tbl_ptrs[i] = mQuant[i];
  for (int i = 0; i < NUM_HUFF_TBLS; ++i) {
    if (mHasDc[i] && mDecompress.dc_huff_tbl_ptrs[i] != nullptr) *mDecompress.dc_huff_tbl_ptrs[i] = mDcHuff[i];
    if (mHasAc[i] && mDecompress.ac_huff_tbl_ptrs[i] != nullptr) *mDecompress.ac_huff_tbl_ptrs[i] = mAcHuff[i];
  }
}

}  // namespace service::bmp_processing
