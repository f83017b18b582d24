#pragma once
// hx::HxOFileAdapter: the JPEG compressor's data destination over an image
// file, written through a 256 KiB buffer: a screenshot then goes out in one
// or two writes instead of a hundred small ones, whose system calls cost a
// tenth of the save. Any write that does not take the whole buffer sets its
// error flag, which the saver checks after every row and at the end.
// Belongs to one save, on its thread.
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
  io::File* file;
  bool error;

  // Frees the buffer; libjpeg does not end the source or destination
  // after a fatal error, so the owner calls this once coding is over.
  void release();
  // Sets up the callbacks over the file (error flag false).
  void attach(jpeg_compress_struct* cinfo, io::File* target);

  static void saver_init_destination(jpeg_compress_struct* cinfo);
  static boolean saver_empty_output_buffer(jpeg_compress_struct* cinfo);
  static void saver_term_destination(jpeg_compress_struct* cinfo);
};

}  // namespace hx
