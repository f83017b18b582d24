#pragma once
// hx::HxOFileAdapter: the JPEG compressor's data destination for an image
// file. The compressor codes into a buffer of the adapter's own that starts
// at 256 KiB (a screenshot's size) and doubles when full; the saver writes
// the whole picture to the file in one piece once coding is done, so that
// the file is opened and written only then and goes out in one or two
// system calls. A buffer that cannot grow sets the error flag and ends the
// coding through libjpeg's error exit. Belongs to one save, on its thread.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

namespace hx {

namespace io {
class File;
}

struct HxOFileAdapter {
  static constexpr std::size_t kBufferSize = 256 * 1024;

  // The destination-manager part; the compressor's destination points here.
  jpeg_destination_mgr pub;
  JOCTET* buffer;
  std::size_t capacity;
  // The bytes coded, set when coding ends.
  std::size_t size;
  bool error;

  // Frees the buffer; libjpeg does not end the source or destination
  // after a fatal error, so the owner calls this once the bytes are written.
  void release();
  // Sets up the callbacks (no bytes, error flag false).
  void attach(jpeg_compress_struct* cinfo);
  // Writes the coded bytes to `file`; false (and the error flag) on a
  // short write.
  bool writeTo(io::File& file);

  static void saver_init_destination(jpeg_compress_struct* cinfo);
  static boolean saver_empty_output_buffer(jpeg_compress_struct* cinfo);
  static void saver_term_destination(jpeg_compress_struct* cinfo);
};

}  // namespace hx
