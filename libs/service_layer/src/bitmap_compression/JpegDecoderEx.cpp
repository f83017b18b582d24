#include "bitmap_compression/JpegDecoderEx.h"

#include "mem/MemoryAtom.h"

namespace service::bmp_processing {

JpegDecoderEx::JpegDecoderEx(hx::mem::MemoryAtomList& source)
    : mSource(&source), mNext(source.begin()), mNotHanded(source.size())
{
}

void JpegDecoderEx::attach(jpeg_decompress_struct& info)
{
  mManager.init_source = &JpegInitSource;
  mManager.fill_input_buffer = &JpegFillInputBuffer;
  mManager.skip_input_data = &JpegSkipInputData;
  mManager.resync_to_restart = &jpeg_resync_to_restart;
  mManager.term_source = &JpegTermSource;
  mManager.next_input_byte = nullptr;
  mManager.bytes_in_buffer = 0;
  info.src = &mManager;
  info.client_data = this;
  mInfo = &info;
}

bool JpegDecoderEx::handOver()
{
  while (mNotHanded > 0) {
    hx::mem::MemoryAtom* atom = mNext.atom();
    if (atom == nullptr) break;
    const std::uint32_t available = atom->mLength - mNext.offset();
    if (available == 0) {
      if (atom->mNext.get() == nullptr) break;
      mNext = hx::mem::MemoryAtomList::iterator(atom->mNext.get(), 0);
      continue;
    }
    const std::uint32_t n = available < mNotHanded ? available : mNotHanded;
    mManager.next_input_byte = atom->mData + mNext.offset();
    mManager.bytes_in_buffer = n;
    mNotHanded -= n;
    mNext += n;
    return true;
  }
  mError = hx::dl_JPEG_Error;
  mManager.next_input_byte = nullptr;
  mManager.bytes_in_buffer = 0;
  return false;
}

void JpegDecoderEx::JpegInitSource(j_decompress_ptr) {}

boolean JpegDecoderEx::JpegFillInputBuffer(j_decompress_ptr info)
{
  return static_cast<JpegDecoderEx*>(info->client_data)->handOver() ? TRUE : FALSE;
}

void JpegDecoderEx::JpegSkipInputData(j_decompress_ptr info, long count)
{
  if (count <= 0) return;
  auto* self = static_cast<JpegDecoderEx*>(info->client_data);
  auto n = static_cast<unsigned long>(count);
  if (n <= self->mManager.bytes_in_buffer) {
    self->mManager.next_input_byte += n;
    self->mManager.bytes_in_buffer -= n;
    return;
  }
  n -= self->mManager.bytes_in_buffer;
  self->mManager.next_input_byte = nullptr;
  self->mManager.bytes_in_buffer = 0;
  if (n > self->mNotHanded) {
    self->mNext += self->mNotHanded;
    self->mNotHanded = 0;
    self->mError = hx::dl_JPEG_Error;
    return;
  }
  self->mNext += static_cast<unsigned>(n);
  self->mNotHanded -= static_cast<std::uint32_t>(n);
}

void JpegDecoderEx::JpegTermSource(j_decompress_ptr info) { static_cast<JpegDecoderEx*>(info->client_data)->consume(); }

void JpegDecoderEx::consume()
{
  if (mConsumed) return;
  mConsumed = true;
  const std::uint64_t unread = mNotHanded + static_cast<std::uint64_t>(mManager.bytes_in_buffer);
  const std::uint32_t size = mSource->size();
  if (unread < size) mSource->pop_front(static_cast<unsigned>(size - unread));
}

}  // namespace service::bmp_processing
