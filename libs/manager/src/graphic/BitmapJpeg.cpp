// JPEG files through libjpeg (6.2 interface). A fatal libjpeg error jumps
// back here instead of ending the process; the coding steps run in
// functions that hold no object with a destructor, so the jump skips none.
#include "graphic/Bitmap.h"

#include "graphic/HxIFileAdapter.h"
#include "graphic/HxOFileAdapter.h"
#include "io/File.h"
#include "log/FullLog.h"

#include <algorithm>
#include <csetjmp>
#include <memory>

namespace hx {
namespace {

struct JpegError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

void logJpegMessage(j_common_ptr cinfo, int level)
{
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  HX_LOG(level) << "libjpeg: " << text;
}

[[noreturn]] void onJpegError(j_common_ptr cinfo)
{
  logJpegMessage(cinfo, LogError);
  std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

void onJpegMessage(j_common_ptr cinfo) { logJpegMessage(cinfo, LogVerbose); }

void useErrorManager(JpegError& err)
{
  jpeg_std_error(&err.pub);
  err.pub.error_exit = onJpegError;
  err.pub.output_message = onJpegMessage;
}

// Everything the jump must find again lives here, on the heap.
struct JpegReading {
  jpeg_decompress_struct cinfo;
  JpegError err;
  HxIFileAdapter source;
};

struct JpegWriting {
  jpeg_compress_struct cinfo;
  JpegError err;
  HxOFileAdapter destination;
};

unsigned int rgbPixel(const JSAMPLE* p) { return (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2]; }

// Adobe's CMYK JPEGs hold inverted inks; others the inks themselves.
unsigned int cmykPixel(const JSAMPLE* p, bool inverted)
{
  unsigned c = p[0], m = p[1], y = p[2], k = p[3];
  if (!inverted) {
    c = 255 - c;
    m = 255 - m;
    y = 255 - y;
    k = 255 - k;
  }
  return ((c * k / 255) << 16) | ((m * k / 255) << 8) | (y * k / 255);
}

ErrorID decode(JpegReading* r, Bitmap& bitmap, io::File& file)
{
  jpeg_decompress_struct* cinfo = &r->cinfo;
  cinfo->err = &r->err.pub;
  useErrorManager(r->err);
  if (setjmp(r->err.jump)) {
    jpeg_destroy_decompress(cinfo);
    return hx_CouldNotReadFile;
  }
  jpeg_create_decompress(cinfo);
  r->source.attach(cinfo, &file);
  jpeg_read_header(cinfo, TRUE);
  int components = 3;
  switch (cinfo->jpeg_color_space) {
  case JCS_GRAYSCALE:
  case JCS_RGB:
  case JCS_YCbCr: cinfo->out_color_space = JCS_RGB; break;
  case JCS_CMYK:
  case JCS_YCCK:
    cinfo->out_color_space = JCS_CMYK;
    components = 4;
    break;
  default: jpeg_destroy_decompress(cinfo); return hx_WrongFormat;
  }
  if (std::int64_t(cinfo->image_width) * cinfo->image_height > Bitmap::kMaxPixels) {
    jpeg_destroy_decompress(cinfo);
    return hx_WrongFormat;
  }
  jpeg_start_decompress(cinfo);
  if (cinfo->output_components != components || !bitmap.Init(int(cinfo->output_width), int(cinfo->output_height))) {
    jpeg_destroy_decompress(cinfo);
    return hx_WrongFormat;
  }
  const bool inverted = cinfo->saw_Adobe_marker;
  JSAMPARRAY rows = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                cinfo->output_width * JDIMENSION(components) + 1, 1);
  while (cinfo->output_scanline < cinfo->output_height) {
    const int y = int(cinfo->output_scanline);
    if (jpeg_read_scanlines(cinfo, rows, 1) != 1) r->source.error = true;
    unsigned int* out = bitmap.row(y);
    const JSAMPLE* in = rows[0];
    for (JDIMENSION x = 0; x < cinfo->output_width; ++x, in += components)
      out[x] = components == 3 ? rgbPixel(in) : cmykPixel(in, inverted);
    if (r->source.error) {
      jpeg_destroy_decompress(cinfo);
      return hx_CouldNotReadFile;
    }
  }
  bitmap.m_hasAlpha = false;
  jpeg_finish_decompress(cinfo);
  jpeg_destroy_decompress(cinfo);
  return NoError;
}

ErrorID encode(JpegWriting* w, const Bitmap& bitmap)
{
  jpeg_compress_struct* cinfo = &w->cinfo;
  cinfo->err = &w->err.pub;
  useErrorManager(w->err);
  if (setjmp(w->err.jump)) {
    jpeg_destroy_compress(cinfo);
    return hx_CouldNotWriteFile;
  }
  jpeg_create_compress(cinfo);
  w->destination.attach(cinfo);
  cinfo->image_width = JDIMENSION(bitmap.width());
  cinfo->image_height = JDIMENSION(bitmap.height());
  // The library takes the pixels as they lie in memory (blue, green, red and
  // an unused byte) and codes exactly what it codes from red, green and blue.
  cinfo->input_components = 4;
  cinfo->in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(cinfo);
  jpeg_start_compress(cinfo, TRUE);
  constexpr int kRowsPerCall = 16;
  JSAMPROW rows[kRowsPerCall];
  for (int y = 0; y < bitmap.height();) {
    const int n = std::min(kRowsPerCall, bitmap.height() - y);
    for (int i = 0; i < n; ++i)
      rows[i] = const_cast<JSAMPROW>(reinterpret_cast<const JSAMPLE*>(bitmap.row(y + i)));
    y += int(jpeg_write_scanlines(cinfo, rows, JDIMENSION(n)));
  }
  jpeg_finish_compress(cinfo);
  jpeg_destroy_compress(cinfo);
  return NoError;
}

}  // namespace

ErrorID Bitmap::LoadJPGFile(const std::string& path)
{
  std::lock_guard<Bitmap> hold(*this);
  io::File file;
  if (!file.Open(path, "rb")) return hx_CouldNotOpenFile;
  auto reading = std::make_unique<JpegReading>();
  const ErrorID rc = decode(reading.get(), *this, file);
  reading->source.release();
  if (rc == hx_CouldNotReadFile) {
    HX_LOG(LogError) << "Error during jpg loading, dying";
  }
  return rc;
}

ErrorID Bitmap::SaveJPGFile(const std::string& path) const
{
  std::lock_guard<const Bitmap> hold(*this);
  // Coded first, then written in one piece: the file is opened, and an
  // earlier file of the name cut, only when its bytes are ready, so a save
  // right after another of the same name does not wait while the system
  // still writes out and frees the earlier file's blocks.
  auto writing = std::make_unique<JpegWriting>();
  ErrorID rc = encode(writing.get(), *this);
  io::File file;
  if (!file.Open(path, "wb")) {
    writing->destination.release();
    return hx_CouldNotWriteFile;
  }
  if (rc == NoError && !writing->destination.writeTo(file)) rc = hx_CouldNotWriteFile;
  writing->destination.release();
  const bool failed = file.Error();
  if (!file.Close() || failed) rc = hx_CouldNotWriteFile;
  if (rc != NoError) {
    HX_LOG(LogError) << "Error during jpeg writing..";
  }
  return rc;
}

}  // namespace hx
