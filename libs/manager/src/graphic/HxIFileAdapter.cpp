#include "graphic/HxIFileAdapter.h"

#include "io/File.h"

#include <cstdlib>
#include <jerror.h>

namespace hx {
namespace {

HxIFileAdapter* adapter(jpeg_decompress_struct* cinfo) { return reinterpret_cast<HxIFileAdapter*>(cinfo->src); }

}  // namespace

void HxIFileAdapter::attach(jpeg_decompress_struct* cinfo, io::File* source)
{
  pub.next_input_byte = nullptr;
  pub.bytes_in_buffer = 0;
  pub.init_source = loader_init_source;
  pub.fill_input_buffer = loader_fill_input_buffer;
  pub.skip_input_data = loader_skip_input_data;
  pub.resync_to_restart = loader_resync_to_restart;
  pub.term_source = loader_term_source;
  buffer = nullptr;
  total = 0;
  file = source;
  error = false;
  cinfo->src = &pub;
}

void HxIFileAdapter::loader_init_source(jpeg_decompress_struct* cinfo)
{
  HxIFileAdapter* a = adapter(cinfo);
  a->total = 0;
  // A block of its own, so that the sanitizer sees any access beside it.
  if (!a->buffer) a->buffer = static_cast<JOCTET*>(std::malloc(kBufferSize));
  if (!a->buffer) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  a->pub.next_input_byte = a->buffer;
  a->pub.bytes_in_buffer = 0;
}

boolean HxIFileAdapter::loader_fill_input_buffer(jpeg_decompress_struct* cinfo)
{
  HxIFileAdapter* a = adapter(cinfo);
  std::size_t n = a->file->Read(a->buffer, kBufferSize);
  a->total += n;
  if (n == 0) {
    a->error = true;
    a->buffer[0] = 0xFF;
    a->buffer[1] = JPEG_EOI;
    n = 2;
  }
  a->pub.next_input_byte = a->buffer;
  a->pub.bytes_in_buffer = n;
  return TRUE;
}

void HxIFileAdapter::loader_skip_input_data(jpeg_decompress_struct* cinfo, long count)
{
  if (count <= 0) return;
  HxIFileAdapter* a = adapter(cinfo);
  auto left = static_cast<std::size_t>(count);
  while (left > a->pub.bytes_in_buffer) {
    left -= a->pub.bytes_in_buffer;
    loader_fill_input_buffer(cinfo);
    if (a->error) return;  // the end of the file: the end marker stays
  }
  a->pub.next_input_byte += left;
  a->pub.bytes_in_buffer -= left;
}

boolean HxIFileAdapter::loader_resync_to_restart(jpeg_decompress_struct* cinfo, int)
{
  adapter(cinfo)->error = true;
  return TRUE;
}

void HxIFileAdapter::loader_term_source(jpeg_decompress_struct* cinfo) { adapter(cinfo)->release(); }

void HxIFileAdapter::release()
{
  std::free(buffer);
  buffer = nullptr;
}

}  // namespace hx
