#pragma once
// service::bmp_processing::JpegDecoderEx: a libjpeg source that hands
// libjpeg the blocks of a hx::mem::MemoryAtomList one at a time, without
// copying. At the end of the list it records dl_JPEG_Error and reports that
// no data is available (libjpeg suspends: the reading calls return without
// a result). consume() removes from the front of the list the bytes libjpeg
// has used, so the next datastream in the list starts at its front;
// termination (jpeg_finish_decompress) consumes too.
//
// One per decoding; the list must not change while it is attached. The
// decompression object's client data points to it.
#include "ErrorID.h"
#include "mem/MemoryAtomList.h"

#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>

namespace service::bmp_processing {

class JpegDecoderEx {
public:
  explicit JpegDecoderEx(hx::mem::MemoryAtomList& source);

  void attach(jpeg_decompress_struct& info);
  // Removes the bytes libjpeg used from the front of the list (once).
  void consume();
  hx::ErrorID error() const { return mError; }

  static void JpegInitSource(j_decompress_ptr info);
  static boolean JpegFillInputBuffer(j_decompress_ptr info);
  static void JpegSkipInputData(j_decompress_ptr info, long count);
  static void JpegTermSource(j_decompress_ptr info);

private:
  bool handOver();

  hx::ErrorID mError = hx::NoError;
  hx::mem::MemoryAtomList* mSource;
  hx::mem::MemoryAtomList::iterator mNext;
  jpeg_source_mgr mManager{};
  std::uint32_t mNotHanded;
  jpeg_decompress_struct* mInfo = nullptr;
  bool mConsumed = false;
};

}  // namespace service::bmp_processing
