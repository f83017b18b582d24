#include "graphic/HxOFileAdapter.h"

#include "io/File.h"

#include <algorithm>
#include <cstdlib>
#include <jerror.h>
#include <limits>

namespace hx {
namespace {

HxOFileAdapter* adapter(jpeg_compress_struct* cinfo) { return reinterpret_cast<HxOFileAdapter*>(cinfo->dest); }

}  // namespace

void HxOFileAdapter::attach(jpeg_compress_struct* cinfo)
{
  pub.next_output_byte = nullptr;
  pub.free_in_buffer = 0;
  pub.init_destination = saver_init_destination;
  pub.empty_output_buffer = saver_empty_output_buffer;
  pub.term_destination = saver_term_destination;
  buffer = nullptr;
  capacity = 0;
  size = 0;
  error = false;
  cinfo->dest = &pub;
}

void HxOFileAdapter::saver_init_destination(jpeg_compress_struct* cinfo)
{
  HxOFileAdapter* a = adapter(cinfo);
  // A block of its own, so that the sanitizer sees any access beside it.
  if (!a->buffer) {
    a->buffer = static_cast<JOCTET*>(std::malloc(kBufferSize));
    a->capacity = a->buffer ? kBufferSize : 0;
  }
  if (!a->buffer) {
    a->error = true;
    ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  }
  a->pub.next_output_byte = a->buffer;
  a->pub.free_in_buffer = a->capacity;
}

boolean HxOFileAdapter::saver_empty_output_buffer(jpeg_compress_struct* cinfo)
{
  // Called with the whole buffer full.
  HxOFileAdapter* a = adapter(cinfo);
  const std::size_t used = a->capacity;
  void* grown = used <= std::numeric_limits<std::size_t>::max() / 2 ? std::realloc(a->buffer, used * 2) : nullptr;
  if (!grown) {
    a->error = true;
    ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 1);
  }
  a->buffer = static_cast<JOCTET*>(grown);
  a->capacity = used * 2;
  a->pub.next_output_byte = a->buffer + used;
  a->pub.free_in_buffer = a->capacity - used;
  return TRUE;
}

void HxOFileAdapter::saver_term_destination(jpeg_compress_struct* cinfo)
{
  HxOFileAdapter* a = adapter(cinfo);
  a->size = a->capacity - a->pub.free_in_buffer;
}

bool HxOFileAdapter::writeTo(io::File& file)
{
  // io::File counts in unsigned; a picture beyond that goes in pieces.
  std::size_t done = 0;
  while (!error && done < size) {
    const auto piece = static_cast<unsigned>(std::min<std::size_t>(size - done, 1u << 30));
    if (file.Write(buffer + done, piece) != piece) error = true;
    done += piece;
  }
  return !error;
}

void HxOFileAdapter::release()
{
  std::free(buffer);
  buffer = nullptr;
  capacity = 0;
}

}  // namespace hx
