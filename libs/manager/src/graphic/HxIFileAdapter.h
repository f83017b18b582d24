#pragma once
// hx::HxIFileAdapter: the JPEG decompressor's data source over an image
// file, read through a 4096-byte buffer. At the end of the file (or on a
// read error) it sets its error flag and hands the decoder an end-of-image
// marker, so decoding ends without ever reading outside the buffer; a bad
// restart marker sets the flag too. The loader checks the flag after every
// row. Belongs to one load, on its thread.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <jpeglib.h>

namespace hx {

namespace io {
class File;
}

struct HxIFileAdapter {
  static constexpr std::size_t kBufferSize = 4096;

  // The source-manager part; the decompressor's source points here.
  jpeg_source_mgr pub;
  JOCTET* buffer;
  std::uint64_t total;
  io::File* file;
  bool error;

  // Frees the buffer; libjpeg does not end the source or destination
  // after a fatal error, so the owner calls this once coding is over.
  void release();
  // Sets up the callbacks over the file (error flag false).
  void attach(jpeg_decompress_struct* cinfo, io::File* source);

  static void loader_init_source(jpeg_decompress_struct* cinfo);
  static boolean loader_fill_input_buffer(jpeg_decompress_struct* cinfo);
  static void loader_skip_input_data(jpeg_decompress_struct* cinfo, long count);
  static boolean loader_resync_to_restart(jpeg_decompress_struct* cinfo, int desired);
  static void loader_term_source(jpeg_decompress_struct* cinfo);
};

}  // namespace hx
