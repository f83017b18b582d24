#include "bitmap_compression/JpegEncoderEx.h"

#include "mem/MemoryAtomList.h"

namespace service::bmp_processing {

void JpegEncoderEx::attach(jpeg_compress_struct& info)
{
  mManager.init_destination = &JpegInitDestination;
  mManager.empty_output_buffer = &JpegEmptyOutputBuffer;
  mManager.term_destination = &JpegTermDestination;
  info.dest = &mManager;
  info.client_data = this;
}

void JpegEncoderEx::JpegInitDestination(j_compress_ptr info)
{
  auto* self = static_cast<JpegEncoderEx*>(info->client_data);
  self->mManager.next_output_byte = self->mBuffer;
  self->mManager.free_in_buffer = kBufferSize;
}

boolean JpegEncoderEx::JpegEmptyOutputBuffer(j_compress_ptr info)
{
  auto* self = static_cast<JpegEncoderEx*>(info->client_data);
  // libjpeg hands over a full buffer whatever free_in_buffer says.
  self->mTarget->push_back(self->mBuffer, static_cast<unsigned>(kBufferSize));
  self->mManager.next_output_byte = self->mBuffer;
  self->mManager.free_in_buffer = kBufferSize;
  return TRUE;
}

void JpegEncoderEx::JpegTermDestination(j_compress_ptr info)
{
  auto* self = static_cast<JpegEncoderEx*>(info->client_data);
  const std::size_t used = kBufferSize - self->mManager.free_in_buffer;
  if (used > 0) self->mTarget->push_back(self->mBuffer, static_cast<unsigned>(used));
  self->mManager.next_output_byte = self->mBuffer;
  self->mManager.free_in_buffer = kBufferSize;
}

}  // namespace service::bmp_processing
