#pragma once
// service::bmp_processing::JpegEncoderEx: a libjpeg destination that appends
// the datastream to a hx::mem::MemoryAtomList in pieces of 16384 bytes.
// Install it with attach() before a compression starts; the compression
// object's client data then points to it. One per encoding, on the caller's
// stack (its destructor is trivial, so it may live above the coder's error
// exit).
#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>

namespace hx::mem {
class MemoryAtomList;
}

namespace service::bmp_processing {

class JpegEncoderEx {
public:
  static constexpr std::size_t kBufferSize = 16384;

  explicit JpegEncoderEx(hx::mem::MemoryAtomList& target) : mTarget(&target) {}

  void attach(jpeg_compress_struct& info);

  static void JpegInitDestination(j_compress_ptr info);
  static boolean JpegEmptyOutputBuffer(j_compress_ptr info);
  static void JpegTermDestination(j_compress_ptr info);

private:
  jpeg_destination_mgr mManager{};
  hx::mem::MemoryAtomList* mTarget;
  JOCTET mBuffer[kBufferSize];
};

}  // namespace service::bmp_processing
