// The JPEG coding of the DCT layer: the transcoders, the web image of a
// rectangle and the binary format's DCT section. Every libjpeg call runs in
// a step given to JpegCoder::run (trivially destructible locals only); the
// steps decode into the coder's scratch tiles or scanline buffer, and the
// layered bitmap's tiles change only after a strip decoded whole.
#include "bitmap_compression/DctTile.h"
#include "bitmap_compression/CpuFeatures.h"
#include "bitmap_compression/JpegCoder.h"
#include "bitmap_compression/JpegDecoderEx.h"
#include "bitmap_compression/JpegEncoderEx.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/PrefetchLines.h"
#include "bitmap_compression/ProcessTileFrequency.h"
#include "bitmap_compression/TrueColorTile.h"
#include "graphic/BitArray.h"
#include "graphic/Rectlist.h"
#include "graphic/Region.h"
#include "graphic/StatBitArray.h"
#include "log/FullLog.h"
#include "mem/MemoryAtomList.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>
// After jpeglib.h (through JpegCoder.h): the entropy coder's interface.
#include <jpegint.h>
#include <jerror.h>

namespace service::bmp_processing {

using JpegCoder = LayeredBitmapEx::JpegCoder;

namespace {

// The DCT tiles of a strip lie wherever their pool put them, mostly out of
// the core's caches by the time a strip reaches them (a frame's tiles are
// several times its second-level cache). The section reader and the pixel
// read each fetch the tile a few places ahead while they code the current
// one, so that its lines are there when they get to it; the section reader,
// which overwrites the tile, fetches it for writing.
constexpr int kFeedPrefetchDistance = 3;

// ---- steps run under the coder's error exit

struct CoefficientImage {
  JpegEncoderEx* encoder;
  int across;
  int down;
  const DctTile* const* tiles;       // across × down, row order
  const DctTile* const* references;  // null, or one per tile (null: whole)
  bool withTables;
  int* differing;
  int* equal;
  bool done;
};

// The blocks of each MCU handed to the entropy coder straight from the
// tiles, in place of libjpeg's transcoding coefficient controller: that one
// reads them from the virtual arrays, which the tiles would first have to be
// copied into. A tile keeps its six blocks in the MCU's order, so the coder
// sees the same blocks in the same order, and the datastream is the same.
struct TileBlocks {
  jpeg_c_coef_controller pub;  // first: libjpeg holds a pointer to it
  const CoefficientImage* image;
  int row;
};

void tileBlocksStart(j_compress_ptr c, J_BUF_MODE mode)
{
  auto* blocks = reinterpret_cast<TileBlocks*>(c->coef);
  if (mode != JBUF_CRANK_DEST) ERREXIT(c, JERR_BAD_BUFFER_MODE);
  blocks->row = 0;
}

boolean tileBlocksRow(j_compress_ptr c, JSAMPIMAGE)
{
  auto* blocks = reinterpret_cast<TileBlocks*>(c->coef);
  const CoefficientImage& image = *blocks->image;
  if (blocks->row >= image.down) return FALSE;
  JBLOCKROW mcu[6];
  const DctTile* const* tiles = image.tiles + static_cast<std::ptrdiff_t>(blocks->row) * image.across;
  for (int column = 0; column < image.across; ++column) {
    // The entropy coder only reads the blocks, a coefficient at a time, so
    // a tile's blocks serve at whatever alignment its slot gives them.
    auto* coefficients = const_cast<JCOEF*>(tiles[column]->coefficients());
    for (int b = 0; b < 6; ++b) mcu[b] = reinterpret_cast<JBLOCKROW>(coefficients + 64 * b);
    if (!(*c->entropy->encode_mcu)(c, mcu)) return FALSE;
  }
  ++blocks->row;
  return TRUE;
}

// Whether the scan the compressor is set up for takes a tile per MCU: one
// interleaved scan of the three components with 2×2, 1×1, 1×1 blocks and an
// MCU row per tile row.
bool scanTakesTiles(const jpeg_compress_struct& c, int across, int down)
{
  if (c.num_components != 3 || c.scan_info != nullptr || c.progressive_mode || c.optimize_coding) return false;
  constexpr int kSampling[3] = {2, 1, 1};
  for (int k = 0; k < 3; ++k)
    if (c.comp_info[k].h_samp_factor != kSampling[k] || c.comp_info[k].v_samp_factor != kSampling[k]) return false;
  return c.max_h_samp_factor == 2 && c.max_v_samp_factor == 2 && c.image_width == JDIMENSION(16 * across) &&
         c.image_height == JDIMENSION(16 * down);
}

void writeCoefficients(JpegCoder& coder, void* context)
{
  auto* image = static_cast<CoefficientImage*>(context);
  jpeg_compress_struct& c = coder.compressor();
  c.image_width = static_cast<JDIMENSION>(16 * image->across);
  c.image_height = static_cast<JDIMENSION>(16 * image->down);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  image->encoder->attach(c);
  jvirt_barray_ptr arrays[3];
  for (int k = 0; k < 3; ++k) {
    const int h = c.comp_info[k].h_samp_factor, v = c.comp_info[k].v_samp_factor;
    // Every block is written (strips and images are filled whole), so the
    // arrays need no zeroing first.
    arrays[k] = (*c.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE, FALSE,
                                              static_cast<JDIMENSION>(image->across * h),
                                              static_cast<JDIMENSION>(image->down * v), static_cast<JDIMENSION>(v));
  }
  jpeg_write_coefficients(&c, arrays);
  if (!image->withTables) jpeg_suppress_tables(&c, TRUE);
  TileBlocks direct{{&tileBlocksStart, &tileBlocksRow}, image, 0};
  if (image->references == nullptr && scanTakesTiles(c, image->across, image->down)) {
    c.coef = &direct.pub;
    jpeg_finish_compress(&c);
    jpeg_suppress_tables(&c, TRUE);
    image->done = true;
    return;
  }
  for (int row = 0; row < image->down; ++row) {
    for (int column = 0; column < image->across; ++column) {
      const int i = column + row * image->across;
      const DctTile* reference = image->references != nullptr ? image->references[i] : nullptr;
      if (reference != nullptr)
        image->tiles[i]->CopyOutDeltaCoeff(arrays, &c, reference, column, row, image->differing, image->equal);
      else
        image->tiles[i]->CopyOutCoeff(arrays, &c, column, row);
    }
  }
  jpeg_finish_compress(&c);
  jpeg_suppress_tables(&c, TRUE);
  image->done = true;
}

struct PixelStrip {
  JpegEncoderEx* encoder;
  DctTile* const* targets;  // a tile per MCU, to take its quantised blocks
  int tiles;
  bool done;
};

// The quantised blocks of a strip's MCUs, taken where the compressor hands
// them to its entropy coder. Reading the strip's datastream back gives these
// same coefficients (the Huffman coding is lossless), so the scratch tiles
// take them here, and the datastream, which nothing reads, holds only the
// markers around an empty scan.
struct CoefficientCapture {
  jpeg_entropy_encoder pub;  // first: libjpeg holds a pointer to it
  DctTile* const* tiles;
  int count;
  int next;
};

void captureStart(j_compress_ptr, boolean) {}
void captureFinish(j_compress_ptr) {}

boolean captureMcu(j_compress_ptr c, JBLOCKROW* blocks)
{
  auto* capture = reinterpret_cast<CoefficientCapture*>(c->entropy);
  if (capture->next >= capture->count || c->blocks_in_MCU * 64 != DctTile::kCoefficients) return FALSE;
  // The MCU's blocks come as the tile keeps them: the four luminance blocks
  // row by row, then the two chroma blocks.
  std::int16_t* out = capture->tiles[capture->next++]->coefficients();
  for (int b = 0; b < c->blocks_in_MCU; ++b) std::memcpy(out + 64 * b, blocks[b][0], 64 * sizeof(JCOEF));
  return TRUE;
}

// The scanline buffer's sample planes: luminance rows kScanlineWidth
// samples apart, chroma rows half as far, the chroma after 16 luminance rows.
constexpr std::size_t kLumaStride = JpegCoder::kScanlineWidth, kChromaStride = JpegCoder::kScanlineWidth / 2;
constexpr std::size_t kCbPlane = 16 * kLumaStride;

// A strip's samples as the compressor's colour conversion and downsampling
// would make them of its RGB rows (TrueColorTile::CopyOutYcc): 16 rows of
// luminance, then 8 rows of each chroma component. Each row is one cache
// line longer than above, so that a tile's 16 luminance and 16 chroma rows
// do not all fall into one set of the first-level cache (rows a power of two
// apart would), neither while the tile is converted nor while the forward
// DCT reads its blocks.
constexpr std::size_t kPixelLumaStride = kLumaStride + 64, kPixelChromaStride = kChromaStride + 64;
constexpr std::size_t kPixelCbPlane = 16 * kPixelLumaStride, kPixelCrPlane = kPixelCbPlane + 8 * kPixelChromaStride;
static_assert(kPixelCrPlane + 8 * kPixelChromaStride <= JpegCoder::kScanlineBytes);

// A decoded strip's samples in the scanline buffer: the luminance rows as
// above, each chroma row with room for one sample before and after it.
constexpr std::size_t kSampleLuma = 0, kSampleChromaStride = kChromaStride + 32;
constexpr std::size_t kSampleCb = kCbPlane + 16, kSampleCr = kSampleCb + 8 * kSampleChromaStride;
static_assert(kSampleCr + 8 * kSampleChromaStride <= JpegCoder::kScanlineBytes);

// Compresses the strip's samples in the scanline buffer into the targets'
// coefficients. The samples go in raw: the strip's colour conversion and
// downsampling were done as the tiles were laid out, with libjpeg's own
// arithmetic, so the blocks are those the RGB rows would give.
void writePixels(JpegCoder& coder, void* context)
{
  auto* strip = static_cast<PixelStrip*>(context);
  jpeg_compress_struct& c = coder.compressor();
  c.image_width = static_cast<JDIMENSION>(16 * strip->tiles);
  c.image_height = 16;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  strip->encoder->attach(c);
  jpeg_suppress_tables(&c, TRUE);
  // Raw input is chosen when the compression starts; the shared compressor
  // goes back to scanlines for whatever it codes next.
  c.raw_data_in = TRUE;
  jpeg_start_compress(&c, FALSE);
  c.raw_data_in = FALSE;
  if (!scanTakesTiles(c, strip->tiles, 1)) {
    jpeg_abort_compress(&c);
    return;
  }
  CoefficientCapture capture{{&captureStart, &captureMcu, &captureFinish}, strip->targets, strip->tiles, 0};
  jpeg_entropy_encoder* const huffman = c.entropy;
  c.entropy = &capture.pub;
  unsigned char* const samples = coder.scanlines();
  JSAMPROW luma[16], blue[8], red[8];
  for (std::size_t r = 0; r < 16; ++r) luma[r] = samples + kPixelLumaStride * r;
  for (std::size_t r = 0; r < 8; ++r) {
    blue[r] = samples + kPixelCbPlane + kPixelChromaStride * r;
    red[r] = samples + kPixelCrPlane + kPixelChromaStride * r;
  }
  JSAMPARRAY planes[3] = {luma, blue, red};
  // A refused MCU would stall the compressor: the strip is abandoned.
  if (jpeg_write_raw_data(&c, planes, 16) != 16) {
    c.entropy = huffman;
    jpeg_abort_compress(&c);
    return;
  }
  jpeg_finish_compress(&c);
  c.entropy = huffman;
  strip->done = capture.next == strip->tiles;
}

bool headerFits(const jpeg_decompress_struct& d, int tiles, bool exact)
{
  const auto width = static_cast<long long>(16) * tiles;
  if (exact) return d.image_width == width && d.image_height == 16;
  return d.image_width >= width && d.image_height >= 16;
}

// A section's strip decoded straight into the tiles that take it. The
// Huffman decoder fills each MCU's six blocks, which a tile keeps in the
// same order, so instead of libjpeg's coefficient controller (which would
// zero a strip's virtual arrays, decode into them, and leave the blocks to
// be copied out) the scan's data goes to the targets, each zeroed first as
// that controller's blocks are. The progress hook, which
// jpeg_read_coefficients calls once the scan is set up and before it reads
// the scan's data, puts this in place; it does so only for the one
// interleaved scan of a strip the coder writes; any other datastream is
// read by libjpeg's controller. A scan of all components is the only one
// libjpeg allows in a sequential image (another is a fatal error), so the
// scan taken here is the whole image.
struct TileStripRead {
  jpeg_progress_mgr progress;  // first: the decompressor holds a pointer to it
  JpegDecoderEx* decoder;
  DctTile* const* targets;
  int tiles;        // blocks to take from the first block row
  bool exactStrip;  // the image must be exactly tiles × 16 by 16 pixels
  int next;
  bool asked;
  bool direct;
  bool done;
};

int consumeTileScan(j_decompress_ptr d)
{
  auto* read = reinterpret_cast<TileStripRead*>(d->progress);
  JBLOCKROW mcu[6];
  while (read->next < read->tiles) {
    if (read->next + kFeedPrefetchDistance < read->tiles)
      prefetchLines<1>(read->targets[read->next + kFeedPrefetchDistance], sizeof(DctTile));
    JCOEF* coefficients = read->targets[read->next]->coefficients();
    std::memset(coefficients, 0, sizeof(JCOEF) * DctTile::kCoefficients);
    for (int b = 0; b < 6; ++b) mcu[b] = reinterpret_cast<JBLOCKROW>(coefficients + 64 * b);
    if (!(*d->entropy->decode_mcu)(d, mcu)) return JPEG_SUSPENDED;
    ++read->next;
  }
  // The scan's only iMCU row is complete: end the scan as libjpeg's
  // controller does.
  ++d->input_iMCU_row;
  (*d->inputctl->finish_input_pass)(d);
  return JPEG_SCAN_COMPLETED;
}

// Whether the scan about to be read is one interleaved baseline scan of a
// strip of `tiles` MCUs, each the six blocks of one tile in its order.
bool scanIsTileStrip(const jpeg_decompress_struct& d, int tiles)
{
  if (d.progressive_mode || d.arith_code || d.comps_in_scan != 3 || d.blocks_in_MCU != 6) return false;
  if (d.MCUs_per_row != JDIMENSION(tiles) || d.total_iMCU_rows != 1 || d.Ss != 0 || d.Se != 63 || d.Ah != 0 ||
      d.Al != 0)
    return false;
  constexpr int kBlocks[3] = {2, 1, 1};
  for (int k = 0; k < 3; ++k) {
    const jpeg_component_info* info = d.cur_comp_info[k];
    if (info == nullptr || info->component_index != k || info->MCU_width != kBlocks[k] ||
        info->MCU_height != kBlocks[k])
      return false;
  }
  return true;
}

void engageTileScan(j_common_ptr info)
{
  auto* d = reinterpret_cast<j_decompress_ptr>(info);
  auto* read = reinterpret_cast<TileStripRead*>(d->progress);
  if (read->asked) return;
  read->asked = true;
  if (d->coef == nullptr || d->inputctl->consume_input != d->coef->consume_data ||
      !scanIsTileStrip(*d, read->tiles))
    return;
  read->direct = true;
  d->inputctl->consume_input = &consumeTileScan;
}

void readTileStrip(JpegCoder& coder, void* context)
{
  auto* read = static_cast<TileStripRead*>(context);
  jpeg_decompress_struct& d = coder.decompressor();
  coder.restoreTables();
  read->decoder->attach(d);
  d.err->num_warnings = 0;
  if (jpeg_read_header(&d, TRUE) != JPEG_HEADER_OK || !headerFits(d, read->tiles, read->exactStrip)) {
    jpeg_abort_decompress(&d);
    return;
  }
  read->progress.progress_monitor = &engageTileScan;
  d.progress = &read->progress;
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&d);
  d.progress = nullptr;
  if (arrays == nullptr || read->decoder->error() != hx::NoError || d.err->num_warnings != 0) {
    jpeg_abort_decompress(&d);
    return;
  }
  if (read->direct) {
    if (d.input_scan_number != 1 || read->next != read->tiles) {
      jpeg_abort_decompress(&d);
      return;
    }
  } else {
    for (int i = 0; i < read->tiles; ++i) {
      if (!read->targets[i]->CopyInCoeff(arrays, &d, i)) {
        jpeg_abort_decompress(&d);
        return;
      }
    }
  }
  if (!jpeg_finish_decompress(&d) || read->decoder->error() != hx::NoError || d.err->num_warnings != 0) {
    jpeg_abort_decompress(&d);
    return;
  }
  read->done = true;
}

struct PixelRead {
  JpegDecoderEx* decoder;
  int tiles;
  bool done;
};

// The start of a strip's pixel read: its header, which must describe a
// strip of `tiles` tiles, and the decompression to the strip's samples:
// luminance and chroma as the inverse DCT makes them, before libjpeg's
// upsampling and colour conversion, which the tiles do as they take their
// pixels (TrueColorTile::CopyInYcc, with libjpeg's own arithmetic). False,
// the decompressor aborted, otherwise.
bool startPixelRead(JpegCoder& coder, JpegDecoderEx& decoder, int tiles)
{
  jpeg_decompress_struct& d = coder.decompressor();
  coder.restoreTables();
  decoder.attach(d);
  d.err->num_warnings = 0;
  if (jpeg_read_header(&d, TRUE) != JPEG_HEADER_OK || !headerFits(d, tiles, true)) {
    jpeg_abort_decompress(&d);
    return false;
  }
  d.out_color_space = JCS_RGB;
  d.raw_data_out = TRUE;
  const bool started = jpeg_start_decompress(&d) != 0;
  // The shared decompressor reads scanlines for whatever it decodes next.
  d.raw_data_out = FALSE;
  // The sample rows handed to libjpeg are those of a 2×2, 1×1, 1×1 strip;
  // any other sampling would have it write rows past them.
  bool sampled = started && d.output_components == 3 && d.num_components == 3 && d.max_v_samp_factor * DCTSIZE == 16;
  constexpr int kSampling[3] = {2, 1, 1};
  for (int k = 0; sampled && k < 3; ++k)
    sampled = d.comp_info[k].h_samp_factor == kSampling[k] && d.comp_info[k].v_samp_factor == kSampling[k];
  if (!sampled) {
    jpeg_abort_decompress(&d);
    return false;
  }
  return true;
}

// The strip's 16 rows of samples into the scanline buffer (kSampleLuma,
// kSampleCb, kSampleCr), each chroma row's ends repeated one sample beyond
// it for the upsampling; true when all came without an error or a warning
// of the datastream.
bool readAllSamples(JpegCoder& coder, const JpegDecoderEx& decoder, int tiles)
{
  jpeg_decompress_struct& d = coder.decompressor();
  unsigned char* const samples = coder.scanlines();
  JSAMPROW luma[16], blue[8], red[8];
  for (std::size_t r = 0; r < 16; ++r) luma[r] = samples + kSampleLuma + kLumaStride * r;
  for (std::size_t r = 0; r < 8; ++r) {
    blue[r] = samples + kSampleCb + kSampleChromaStride * r;
    red[r] = samples + kSampleCr + kSampleChromaStride * r;
  }
  JSAMPARRAY planes[3] = {luma, blue, red};
  if (decoder.error() != hx::NoError || jpeg_read_raw_data(&d, planes, 16) != 16) return false;
  const std::size_t last = 8 * static_cast<std::size_t>(tiles) - 1;
  for (std::size_t r = 0; r < 8; ++r) {
    blue[r][-1] = blue[r][0], blue[r][last + 1] = blue[r][last];
    red[r][-1] = red[r][0], red[r][last + 1] = red[r][last];
  }
  return d.output_scanline == d.output_height && decoder.error() == hx::NoError && d.err->num_warnings == 0;
}

void readPixels(JpegCoder& coder, void* context)
{
  auto* read = static_cast<PixelRead*>(context);
  if (!startPixelRead(coder, *read->decoder, read->tiles)) return;
  jpeg_decompress_struct& d = coder.decompressor();
  if (!readAllSamples(coder, *read->decoder, read->tiles) || !jpeg_finish_decompress(&d)) {
    jpeg_abort_decompress(&d);
    return;
  }
  read->done = true;
}

// A strip of DCT tiles turned into pixels without its datastream's
// Huffman coding: the decompressor reads a datastream of markers only (the
// frame of the strip and an empty scan), and its coefficient controller
// hands each tile's coefficients as they are to the inverse DCT
// (transformTiles). Huffman coding them and decoding them again would give
// the decompressor the same blocks, as long as every
// value has its code: AC coefficients within ±1023 and each component's DC
// differences within ±2047. The controller checks each tile as it copies
// it; a strip with any other value is given up (outOfRange) and goes
// through its datastream, whose coder decides what becomes of it.
struct DirectPixelRead {
  JpegDecoderEx* decoder;
  const DctTile* const* tiles;
  int count;
  bool done;
  bool outOfRange;
};

// The tiles of the strip, reached through the decompressor's entropy
// decoder while the read lasts.
struct CoefficientFeed {
  jpeg_entropy_decoder pub;  // first: libjpeg holds a pointer to it
  const DctTile* const* tiles;
  int count;
  int next;
  bool outOfRange;  // a value without its Huffman code stopped the pass
};

void feedStart(j_decompress_ptr) {}

// The coefficient controller takes the blocks itself (transformTiles); an
// MCU asked of the entropy decoder suspends the read, abandoning the strip.
boolean feedNoMcu(j_decompress_ptr, JBLOCKROW*) { return FALSE; }

// Whether every AC coefficient of the tile's six blocks lies within ±1023.
bool acCodable(const std::int16_t* c)
{
  int outside = 0;
  for (int b = 0; b < 6; ++b)
    for (int k = 1; k < 64; ++k) outside |= c[64 * b + k] > 1023 || c[64 * b + k] < -1023 ? 1 : 0;
  return outside == 0;
}

// Whether each of the tile's DC differences to the previous tile's DC of its
// component lies within ±2047; `previous` then holds the tile's own.
bool dcCodable(const std::int16_t* c, int previous[3])
{
  constexpr int kComponentOf[6] = {0, 0, 0, 0, 1, 2};
  int outside = 0;
  for (int b = 0; b < 6; ++b) {
    const int dc = c[64 * b];
    const int difference = dc - previous[kComponentOf[b]];
    previous[kComponentOf[b]] = dc;
    outside |= difference > 2047 || difference < -2047 ? 1 : 0;
  }
  return outside == 0;
}

// The coefficient controller's pass over a strip read through the feed:
// each tile's six blocks go to libjpeg's inverse DCT as its one-pass
// controller hands them over (luminance 2×2, then each chroma block, at the
// same sample positions), without the controller's zeroing and copying of
// every block. The vector transforms need aligned blocks, hence the copy,
// which also tells whether the tile's values all have their codes. A strip
// of another shape, or with a value beyond the codes, is refused
// (suspension), which abandons it.
int transformTiles(j_decompress_ptr d, JSAMPIMAGE output)
{
  auto* feed = reinterpret_cast<CoefficientFeed*>(d->entropy);
  if (d->blocks_in_MCU * 64 != DctTile::kCoefficients || d->comps_in_scan != 3 || d->total_iMCU_rows != 1 ||
      d->MCUs_per_row != static_cast<JDIMENSION>(feed->count) || feed->next != 0)
    return JPEG_SUSPENDED;
  for (int ci = 0; ci < 3; ++ci)
    if (d->cur_comp_info[ci]->DCT_scaled_size != DCTSIZE) return JPEG_SUSPENDED;
  static_assert(sizeof(JCOEF) == sizeof(std::int16_t) && 6 * DCTSIZE2 == DctTile::kCoefficients);
  alignas(64) JCOEF blocks[6][DCTSIZE2];
  const VectorForm form = widestVectorForm();
  // The DC predictions of the scan: luminance, then the two chroma
  // components, each carried from tile to tile.
  int previous[3] = {0, 0, 0};
  for (; feed->next < feed->count; ++feed->next) {
    const DctTile* const tile = feed->tiles[feed->next];
    if (feed->next + kFeedPrefetchDistance < feed->count)
      prefetchLines(feed->tiles[feed->next + kFeedPrefetchDistance], sizeof(DctTile));
    if (!tile->CopyCoefficientsWithin1023(&blocks[0][0], form) && !acCodable(tile->coefficients())) {
      feed->outOfRange = true;
      return JPEG_SUSPENDED;
    }
    if (!dcCodable(tile->coefficients(), previous)) {
      feed->outOfRange = true;
      return JPEG_SUSPENDED;
    }
    int block = 0;
    for (int ci = 0; ci < 3; ++ci) {
      jpeg_component_info* const component = d->cur_comp_info[ci];
      inverse_DCT_method_ptr const transform = d->idct->inverse_DCT[component->component_index];
      const auto firstColumn = static_cast<JDIMENSION>(feed->next * component->MCU_sample_width);
      for (int by = 0; by < component->MCU_height; ++by)
        for (int bx = 0; bx < component->MCU_width; ++bx)
          transform(d, component, blocks[block++], output[component->component_index] + by * DCTSIZE,
                    firstColumn + static_cast<JDIMENSION>(bx * DCTSIZE));
    }
  }
  ++d->output_iMCU_row;
  ++d->input_iMCU_row;
  (*d->inputctl->finish_input_pass)(d);
  return JPEG_SCAN_COMPLETED;
}


// The markers of a strip of `tiles` tiles with the coder's components:
// start of image, the frame, a scan of all three components, end of image.
void stripMarkers(const jpeg_compress_struct& c, int tiles, hx::mem::MemoryAtomList& out)
{
  const unsigned width = 16u * static_cast<unsigned>(tiles);
  unsigned char bytes[2 + 19 + 14 + 2];
  unsigned char* p = bytes;
  auto put = [&](unsigned v) { *p++ = static_cast<unsigned char>(v); };
  put(0xff), put(0xd8);
  put(0xff), put(0xc0), put(0), put(17), put(8), put(0), put(16), put(width >> 8), put(width & 0xff), put(3);
  for (int k = 0; k < 3; ++k) {
    const jpeg_component_info& info = c.comp_info[k];
    put(static_cast<unsigned>(info.component_id));
    put(static_cast<unsigned>(info.h_samp_factor << 4 | info.v_samp_factor));
    put(static_cast<unsigned>(info.quant_tbl_no));
  }
  put(0xff), put(0xda), put(0), put(12), put(3);
  for (int k = 0; k < 3; ++k) {
    const jpeg_component_info& info = c.comp_info[k];
    put(static_cast<unsigned>(info.component_id));
    put(static_cast<unsigned>(info.dc_tbl_no << 4 | info.ac_tbl_no));
  }
  put(0), put(63), put(0);
  put(0xff), put(0xd9);
  out.push_back(bytes, static_cast<unsigned>(p - bytes));
}

void readPixelsDirect(JpegCoder& coder, void* context)
{
  auto* read = static_cast<DirectPixelRead*>(context);
  if (!startPixelRead(coder, *read->decoder, read->count)) return;
  jpeg_decompress_struct& d = coder.decompressor();
  CoefficientFeed feed{{&feedStart, &feedNoMcu, FALSE}, read->tiles, read->count, 0, false};
  jpeg_entropy_decoder* const huffman = d.entropy;
  int (*const onePass)(j_decompress_ptr, JSAMPIMAGE) = d.coef->decompress_data;
  d.entropy = &feed.pub;
  d.coef->decompress_data = &transformTiles;
  const bool whole = readAllSamples(coder, *read->decoder, read->count);
  d.coef->decompress_data = onePass;
  d.entropy = huffman;
  read->outOfRange = feed.outOfRange;
  if (!whole || feed.next != read->count || !jpeg_finish_decompress(&d)) {
    jpeg_abort_decompress(&d);
    return;
  }
  read->done = true;
}

// ---- the operations built from the steps (coder locked by the caller)

bool encodeCoefficients(JpegCoder& coder, hx::mem::MemoryAtomList& out, int across, int down,
                        const DctTile* const* tiles, const DctTile* const* references, bool withTables, int* differing,
                        int* equal)
{
  JpegEncoderEx encoder(out);
  CoefficientImage image{&encoder, across, down, tiles, references, withTables, differing, equal, false};
  return coder.run(&writeCoefficients, &image) && image.done;
}

// A section's strip from the front of `in` into the targets; false, the
// targets' coefficients undefined, when it does not decode.
bool decodeTileStrip(JpegCoder& coder, hx::mem::MemoryAtomList& in, DctTile* const* targets, int tiles,
                     bool exactStrip = true)
{
  JpegDecoderEx decoder(in);
  TileStripRead read{{}, &decoder, targets, tiles, exactStrip, 0, false, false, false};
  return coder.run(&readTileStrip, &read) && read.done;
}

// An image's first block row into the coder's scratch tiles.
bool decodeCoefficients(JpegCoder& coder, hx::mem::MemoryAtomList& in, int tiles, bool exactStrip)
{
  std::vector<DctTile*> scratch(static_cast<std::size_t>(tiles));
  for (int i = 0; i < tiles; ++i) scratch[static_cast<std::size_t>(i)] = coder.scratchTiles() + i;
  return decodeTileStrip(coder, in, scratch.data(), tiles, exactStrip);
}

// The strip's pixels into the scanline buffer: directly from coefficients
// that every Huffman code reaches, else through the strip's datastream
// (which writes all of the strip's samples again).
bool decodeStripPixels(JpegCoder& coder, const DctTile* const* tiles, int m)
{
  {
    hx::mem::MemoryAtomList markers;
    stripMarkers(coder.compressor(), m, markers);
    JpegDecoderEx decoder(markers);
    DirectPixelRead read{&decoder, tiles, m, false, false};
    if (coder.run(&readPixelsDirect, &read) && read.done) return true;
    if (!read.outOfRange) {
      HX_LOG(hx::LogError) << "error during jpeg-decoding... abort here.";
      return false;
    }
  }
  hx::mem::MemoryAtomList strip;
  if (!encodeCoefficients(coder, strip, m, 1, tiles, nullptr, false, nullptr, nullptr)) {
    HX_LOG(hx::LogError) << "error during jpeg-encoding... abort here.";
    return false;
  }
  JpegDecoderEx decoder(strip);
  PixelRead read{&decoder, m, false};
  if (coder.run(&readPixels, &read) && read.done) return true;
  HX_LOG(hx::LogError) << "error during jpeg-decoding... abort here.";
  return false;
}

void takeCoefficients(DctTile& target, const DctTile& decoded, bool delta)
{
  if (!delta) {
    std::memcpy(target.coefficients(), decoded.coefficients(), sizeof(std::int16_t) * DctTile::kCoefficients);
    return;
  }
  for (int k = 0; k < DctTile::kCoefficients; ++k)
    target.coefficients()[k] = static_cast<std::int16_t>(static_cast<std::uint16_t>(target.coefficients()[k]) +
                                                         static_cast<std::uint16_t>(decoded.coefficients()[k]));
}

void growToCover(hx::BitArray& changed, const hx::Point& size)
{
  if (changed.width() < size.x || changed.height() < size.y)
    changed.Resize(hx::Point(std::max(changed.width(), size.x), std::max(changed.height(), size.y)));
}

// The pool slots of a strip's new tiles, all taken at once before the first
// of the tiles is written. Taking slots locks the class pool, and a locked
// instruction waits until every store before it has left the core: taken
// between the tiles' copies, each slot would wait for the previous tile's
// bytes to reach memory, and taken one by one, each would pay for the lock
// and the pool's shared counts again. Slots not used go back to the pool.
template <class Tile>
class FreshSlots {
public:
  FreshSlots() = default;
  FreshSlots(const FreshSlots&) = delete;
  FreshSlots& operator=(const FreshSlots&) = delete;
  ~FreshSlots() { release(); }

  // A slot for each of the `count` points at which `bitmap` holds no tile
  // in `layer`: the tiles a strip adds there.
  void takeForMissing(const LayeredBitmapEx& bitmap, LAYER layer, const hx::Point* points, int count)
  {
    std::size_t missing = 0;
    for (int i = 0; i < count; ++i) missing += bitmap.getTile(points[i].x, points[i].y, layer) == nullptr ? 1 : 0;
    release();
    mSlots.resize(missing);
    Tile::AllocateSlots(mSlots.data(), missing);
  }
  // The next slot taken, to construct a Tile in.
  void* next() { return mSlots[mNext++]; }

private:
  void release()
  {
    for (; mNext < mSlots.size(); ++mNext) Tile::operator delete(mSlots[mNext]);
    mSlots.clear();
    mNext = 0;
  }

  std::vector<void*> mSlots;
  std::size_t mNext = 0;
};

}  // namespace

// ---- transcoders

int LayeredBitmapEx::TranscodeJpeg2TrueColor(const hx::Rect& rect)
{
  if (mLayers[DCT_LAYER] == nullptr) return 0;
  if (!acceptablePeerArea(rect, "TranscodeJpeg2TrueColor")) return 0;
  PreserveWorkSize(rect, TRUECOLOR_LAYER);
  std::lock_guard<JpegCoder> guard(gSharedCoder);
  std::vector<hx::Point> positions;
  std::vector<const DctTile*> tiles;
  const int left = std::max(rect.left, 0), right = std::min(rect.right, mSize.x);
  for (int y = std::max(rect.top, 0); left < right && y < std::min(rect.bottom, mSize.y); ++y) {
    MicroTile* const* row = mLayers[DCT_LAYER] + static_cast<std::size_t>(y) * static_cast<std::size_t>(mSize.x);
    const auto end = static_cast<std::size_t>(right);
    for (std::size_t x = nextHeld(row, static_cast<std::size_t>(left), end); x < end; x = nextHeld(row, x + 1, end)) {
      positions.emplace_back(static_cast<int>(x), y);
      tiles.push_back(static_cast<const DctTile*>(row[x]));
    }
  }
  FreshSlots<TrueColorTile> fresh;
  for (std::size_t first = 0; first < tiles.size(); first += kStripTiles) {
    const int m = static_cast<int>(std::min<std::size_t>(kStripTiles, tiles.size() - first));
    // The scanline buffer is the whole process's: the tiles of a strip that
    // failed keep what they showed rather than another picture's strip.
    if (!decodeStripPixels(gSharedCoder, tiles.data() + first, m)) continue;
    fresh.takeForMissing(*this, TRUECOLOR_LAYER, positions.data() + first, m);
    const unsigned char* const samples = gSharedCoder.scanlines();
    for (int i = 0; i < m; ++i) {
      const hx::Point& p = positions[first + i];
      MicroTile*& held = slot(TRUECOLOR_LAYER, p.x, p.y);
      if (held == nullptr) held = ::new (fresh.next()) TrueColorTile(TrueColorTile::Unfilled{});
      const std::size_t column = 16 * static_cast<std::size_t>(i), chroma = 8 * static_cast<std::size_t>(i);
      static_cast<TrueColorTile*>(held)->CopyInYcc(samples + kSampleLuma + column, static_cast<int>(kLumaStride),
                                                   samples + kSampleCb + chroma, samples + kSampleCr + chroma,
                                                   static_cast<int>(kSampleChromaStride));
    }
  }
  return 1;
}

int LayeredBitmapEx::TranscodeTrueColor2Jpeg(const hx::Rect& rect) { return TranscodeTrueColor2Jpeg(rect, nullptr); }

int LayeredBitmapEx::TranscodeTrueColor2Jpeg(const hx::Rect& rect, const hx::BitArray* mask)
{
  if (mLayers[TRUECOLOR_LAYER] == nullptr) return 0;
  if (!acceptablePeerArea(rect, "TranscodeTrueColor2Jpeg")) return 0;
  PreserveWorkSize(rect, DCT_LAYER);
  std::lock_guard<JpegCoder> guard(gSharedCoder);
  std::vector<hx::Point> positions;
  const int top = std::max(rect.top, 0), bottom = std::min(rect.bottom, mSize.y);
  const int left = std::max(rect.left, 0), right = std::min(rect.right, mSize.x);
  if (mask == nullptr) {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        if (tileAt(TRUECOLOR_LAYER, x, y) != nullptr) positions.emplace_back(x, y);
  } else if (top < bottom && left < right) {
    // The marked tiles only, found word by word: a following frame's few
    // changed tiles cost no walk over the screen.
    for (hx::BitArray::iterator it(hx::Point(left, top), *mask); !it.atEnd() && it.y() < bottom; ++it)
      if (it.x() >= left && it.x() < right && tileAt(TRUECOLOR_LAYER, it.x(), it.y()) != nullptr)
        positions.emplace_back(it.x(), it.y());
  }
  FreshSlots<DctTile> fresh;
  std::vector<DctTile*> coded;
  for (std::size_t first = 0; first < positions.size(); first += kStripTiles) {
    const int m = static_cast<int>(std::min<std::size_t>(kStripTiles, positions.size() - first));
    unsigned char* const samples = gSharedCoder.scanlines();
    for (int i = 0; i < m; ++i) {
      const hx::Point& p = positions[first + i];
      static_cast<const TrueColorTile*>(tileAt(TRUECOLOR_LAYER, p.x, p.y))
          ->CopyOutYcc(samples + 16 * i, static_cast<int>(kPixelLumaStride), samples + kPixelCbPlane + 8 * i,
                       samples + kPixelCrPlane + 8 * i, static_cast<int>(kPixelChromaStride));
    }
    // New tiles take their coefficients where they are built; held ones
    // only once the strip is coded whole.
    fresh.takeForMissing(*this, DCT_LAYER, positions.data() + first, m);
    coded.clear();
    for (int i = 0; i < m; ++i) {
      const hx::Point& p = positions[first + i];
      coded.push_back(slot(DCT_LAYER, p.x, p.y) == nullptr ? ::new (fresh.next()) DctTile(DctTile::Unfilled{})
                                                           : &gSharedCoder.scratchTiles()[i]);
    }
    hx::mem::MemoryAtomList strip;
    JpegEncoderEx encoder(strip);
    PixelStrip pixels{&encoder, coded.data(), m, false};
    if (!gSharedCoder.run(&writePixels, &pixels) || !pixels.done) {
      for (int i = 0; i < m; ++i)
        if (coded[i] != &gSharedCoder.scratchTiles()[i]) delete coded[i];
      HX_LOG(hx::LogError) << "error during jpeg-encoding... abort here.";
      continue;
    }
    for (int i = 0; i < m; ++i) {
      const hx::Point& p = positions[first + i];
      MicroTile*& held = slot(DCT_LAYER, p.x, p.y);
      if (held == nullptr)
        held = coded[i];
      else
        takeCoefficients(*static_cast<DctTile*>(held), *coded[i], false);
    }
  }
  return 1;
}

// ---- the JPEG image of a rectangle (web format)

unsigned LayeredBitmapEx::serializeDctLayer(bool withTables, hx::mem::MemoryAtomList& target, const hx::Rect& rect,
                                            const hx::BitArray* mask) const
{
  if (mLayers[DCT_LAYER] == nullptr || rect.isEmpty()) return 0;
  std::vector<const DctTile*> tiles;
  tiles.reserve(static_cast<std::size_t>(rect.width()) * static_cast<std::size_t>(rect.height()));
  unsigned count = 0;
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) {
      const MicroTile* t = isSelected(x, y, mask, nullptr) ? getTile(x, y, DCT_LAYER) : nullptr;
      if (t != nullptr) ++count;
      tiles.push_back(t != nullptr ? static_cast<const DctTile*>(t) : mZeroDctTile.get());
    }
  }
  std::lock_guard<JpegCoder> guard(gSharedCoder);
  hx::mem::MemoryAtomList image;
  if (!encodeCoefficients(gSharedCoder, image, rect.width(), rect.height(), tiles.data(), nullptr, withTables, nullptr,
                          nullptr)) {
    HX_LOG(hx::LogError) << "serializeDctLayer: the image could not be written";
    return 0;
  }
  target.push_back(image);
  return count;
}

bool LayeredBitmapEx::deserializeDctLayer(const hx::Rect& rect, bool delta, hx::mem::MemoryAtomList& source)
{
  if (rect.isEmpty() || !acceptablePeerArea(rect, "deserializeDctLayer")) return true;
  const long long positions = static_cast<long long>(rect.width()) * rect.height();
  if (positions > kStripTiles) {
    HX_LOG(hx::LogError) << "deserializeDctLayer: more positions than one image row holds:" << rect.toString();
    return true;
  }
  PreserveWorkSize(rect, DCT_LAYER);
  std::lock_guard<JpegCoder> guard(gSharedCoder);
  if (!decodeCoefficients(gSharedCoder, source, static_cast<int>(positions), false)) {
    HX_LOG(hx::LogError) << "deserializeDctLayer: the image does not decode; nothing read";
    return true;
  }
  int j = 0;
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x, ++j) {
      auto* target = static_cast<DctTile*>(slot(DCT_LAYER, x, y));
      if (target == nullptr) {
        target = new DctTile;
        slot(DCT_LAYER, x, y) = target;
      }
      takeCoefficients(*target, gSharedCoder.scratchTiles()[j], delta);
    }
  }
  return true;
}

// ---- the binary format's DCT section

unsigned LayeredBitmapEx::serializeDctLayer(hx::mem::MemoryAtomList& map, hx::mem::MemoryAtomList& payload,
                                            const hx::Region& region, hx::StatBitArray* mask, bool reset,
                                            const hx::StatBitArray* coarse, hx::StatBitArray* sent) const
{
  return writeDctSection(map, payload, nullptr, region, nullptr, nullptr, mask, reset, coarse, sent);
}

unsigned LayeredBitmapEx::SerializeIncrementalDctLayer(hx::mem::MemoryAtomList& map, hx::mem::MemoryAtomList& payload,
                                                       const LayeredBitmapEx& reference, const hx::Region& region,
                                                       int* differing, int* equal, hx::StatBitArray* mask, bool reset,
                                                       const hx::StatBitArray* coarse, hx::StatBitArray* sent) const
{
  if (reference.mLayers[DCT_LAYER] == nullptr) return 0xFFFFFFFFu;
  return writeDctSection(map, payload, &reference, region, differing, equal, mask, reset, coarse, sent);
}

unsigned LayeredBitmapEx::writeDctSection(hx::mem::MemoryAtomList& map, hx::mem::MemoryAtomList& payload,
                                          const LayeredBitmapEx* reference, const hx::Region& region, int* differing,
                                          int* equal, hx::StatBitArray* mask, bool reset,
                                          const hx::StatBitArray* coarse, hx::StatBitArray* sent) const
{
  if (mLayers[DCT_LAYER] == nullptr) return 0xFFFFFFFFu;
  hx::Rectlist rects;
  region.GetRegionData(rects, true, true, 0);
  std::lock_guard<JpegCoder> guard(gSharedCoder);
  hx::mem::MemoryAtomList localMap, localPayload;
  std::vector<std::uint32_t> counts;
  for (const hx::Rect& r : rects) {
    const auto c = static_cast<std::uint32_t>(GetNumberTiles(r, DCT_LAYER, REFERENCE_LAYER, mask, coarse));
    counts.push_back(c);
    const unsigned char bytes[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
                                    static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 24)};
    localMap.push_back(bytes, 4);
  }
  std::vector<hx::Point> written;
  std::vector<const DctTile*> strip, references;
  bool failed = false;
  {
    ProcessTileFrequency codes(localMap, false);
    for (std::size_t k = 0; k < rects.size() && !failed; ++k) {
      const hx::Rect& r = rects[k];
      std::uint32_t remaining = counts[k];
      for (int y = r.top; y < r.bottom && remaining > 0 && !failed; ++y) {
        for (int x = r.left; x < r.right && remaining > 0 && !failed; ++x) {
          // Unmarked positions before the next marked one: a tile of the
          // count is still ahead, so the walk would visit them all.
          if (skipToMarked(codes, mask, x, y, r.right, failed)) break;
          const MicroTile* t = scanPosition(codes, x, y, DCT_LAYER, mask, coarse, written, failed);
          if (t == nullptr) continue;
          strip.push_back(static_cast<const DctTile*>(t));
          references.push_back(reference != nullptr ? static_cast<const DctTile*>(reference->getTile(x, y, DCT_LAYER))
                                                    : nullptr);
          --remaining;
          if (strip.size() == static_cast<std::size_t>(kStripTiles) || remaining == 0) {
            failed = !encodeCoefficients(gSharedCoder, localPayload, static_cast<int>(strip.size()), 1, strip.data(),
                                         reference != nullptr ? references.data() : nullptr, false, differing, equal);
            strip.clear();
            references.clear();
          }
        }
      }
    }
    codes.Finish();
    failed = failed || codes.failed();
  }
  if (failed) {
    HX_LOG(hx::LogError) << "serializeDctLayer: the section cannot be coded (a run too long or a strip libjpeg "
                            "refused); nothing written";
    return 0;
  }
  for (const hx::Point& p : written) isTileAllowed(p, mask, reset, coarse, sent);
  map.push_back(localMap);
  payload.push_back(localPayload);
  return static_cast<unsigned>(written.size());
}

void LayeredBitmapEx::deserializeDctLayer(const hx::Region& region, bool delta, hx::mem::MemoryAtomList& map,
                                          hx::mem::MemoryAtomList& payload, hx::BitArray& changed)
{
  if (map.empty()) return;
  if (!acceptablePeerArea(region.GetRgnBox(), "deserializeDctLayer")) return;
  hx::Rectlist rects;
  region.GetRegionData(rects, true, true, 0);
  if (map.size() / 4 < rects.size()) {
    HX_LOG(hx::LogError) << "deserializeDctLayer: the map list is shorter than its counts; section abandoned";
    return;
  }
  std::vector<std::uint32_t> counts;
  for (const hx::Rect& r : rects) {
    unsigned char bytes[4];
    map.pop_front(bytes, 4);
    const std::uint32_t c = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    if (c > static_cast<std::uint64_t>(r.width()) * static_cast<std::uint64_t>(r.height())) {
      HX_LOG(hx::LogError) << "deserializeDctLayer: a count of " << c << " tiles exceeds its rectangle"
                           << r.toString() << "; section abandoned";
      return;
    }
    counts.push_back(c);
  }
  PreserveWorkSize(region.GetRgnBox(), DCT_LAYER);
  growToCover(changed, mSize);
  ProcessTileFrequency codes(map, true);
  std::vector<hx::Point> targets;
  std::vector<DctTile*> decoded;
  FreshSlots<DctTile> fresh;
  for (std::size_t k = 0; k < rects.size(); ++k) {
    const hx::Rect& r = rects[k];
    std::uint32_t remaining = counts[k];
    if (remaining == 0) continue;
    std::lock_guard<JpegCoder> guard(gSharedCoder);
    int x = r.left, y = r.top;
    while (remaining > 0) {
      const int m = static_cast<int>(std::min<std::uint32_t>(remaining, kStripTiles));
      remaining -= static_cast<std::uint32_t>(m);
      targets.clear();
      while (static_cast<int>(targets.size()) < m) {
        if (y >= r.bottom) {
          HX_LOG(hx::LogError) << "deserializeDctLayer: the run code leaves its rectangle; section abandoned";
          return;
        }
        const ProcessTileFrequency::Step step = codes.Next();
        if (step == ProcessTileFrequency::END) {
          HX_LOG(hx::LogError) << "deserializeDctLayer: the run code ends early; section abandoned";
          return;
        }
        if (step == ProcessTileFrequency::WRITTEN) targets.emplace_back(x, y);
        if (++x == r.right) {
          x = r.left;
          ++y;
        }
      }
      // New tiles take their blocks where they are built; held ones take
      // theirs only once the whole strip decoded.
      fresh.takeForMissing(*this, DCT_LAYER, targets.data(), m);
      decoded.clear();
      for (int i = 0; i < m; ++i) {
        const hx::Point& p = targets[i];
        decoded.push_back(slot(DCT_LAYER, p.x, p.y) == nullptr ? ::new (fresh.next()) DctTile(DctTile::Unfilled{})
                                                               : &gSharedCoder.scratchTiles()[i]);
      }
      if (!decodeTileStrip(gSharedCoder, payload, decoded.data(), m)) {
        for (int i = 0; i < m; ++i)
          if (decoded[i] != &gSharedCoder.scratchTiles()[i]) delete decoded[i];
        HX_LOG(hx::LogError) << "deserializeDctLayer: a strip of " << m << " tiles does not decode; section abandoned";
        return;
      }
      for (int i = 0; i < m; ++i) {
        const hx::Point& p = targets[i];
        MicroTile*& held = slot(DCT_LAYER, p.x, p.y);
        if (held == nullptr)
          held = decoded[i];
        else
          takeCoefficients(*static_cast<DctTile*>(held), *decoded[i], delta);
        changed.Set(static_cast<unsigned>(p.x), static_cast<unsigned>(p.y));
      }
    }
  }
}

}  // namespace service::bmp_processing
