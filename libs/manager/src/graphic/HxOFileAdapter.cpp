#include "graphic/HxOFileAdapter.h"

#include "io/File.h"

#include <cstdlib>
#include <jerror.h>

namespace hx {
namespace {

HxOFileAdapter* adapter(jpeg_compress_struct* cinfo) { return reinterpret_cast<HxOFileAdapter*>(cinfo->dest); }

}  // namespace

void HxOFileAdapter::attach(jpeg_compress_struct* cinfo, io::File* target)
{
  pub.next_output_byte = nullptr;
  pub.free_in_buffer = 0;
  pub.init_destination = saver_init_destination;
  pub.empty_output_buffer = saver_empty_output_buffer;
  pub.term_destination = saver_term_destination;
  buffer = nullptr;
  file = target;
  error = false;
  cinfo->dest = &pub;
}

void HxOFileAdapter::saver_init_destination(jpeg_compress_struct* cinfo)
{
  HxOFileAdapter* a = adapter(cinfo);
  // A block of its own, so that the sanitizer sees any access beside it.
  if (!a->buffer) a->buffer = static_cast<JOCTET*>(std::malloc(kBufferSize));
  if (!a->buffer) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  a->pub.next_output_byte = a->buffer;
  a->pub.free_in_buffer = kBufferSize;
}

boolean HxOFileAdapter::saver_empty_output_buffer(jpeg_compress_struct* cinfo)
{
  HxOFileAdapter* a = adapter(cinfo);
  if (a->file->Write(a->buffer, kBufferSize) != kBufferSize) a->error = true;
  a->pub.next_output_byte = a->buffer;
  a->pub.free_in_buffer = kBufferSize;
  return TRUE;
}

void HxOFileAdapter::saver_term_destination(jpeg_compress_struct* cinfo)
{
  HxOFileAdapter* a = adapter(cinfo);
  const std::size_t used = kBufferSize - a->pub.free_in_buffer;
  if (used > 0 && a->file->Write(a->buffer, used) != used) a->error = true;
  a->release();
}

void HxOFileAdapter::release()
{
  std::free(buffer);
  buffer = nullptr;
}

}  // namespace hx
