#pragma once
// service::bmp_processing::JpegMemory: a libjpeg memory manager that keeps
// the memory of one image for the next. libjpeg's own manager takes each
// image's working memory from malloc and returns it when the image ends; a
// strip's coefficient arrays and row buffers are large enough to be fresh
// pages from the system every time, and faulting them in cost more than the
// coding. This manager keeps the blocks of its pools and serves the next
// image from them; only when an image has left more than kRetained bytes in
// the image pool are they returned at its end, so that one huge image does
// not stay resident.
//
// Towards libjpeg it behaves as libjpeg's manager does: the two pools and
// their lifetimes; objects aligned to 64 bytes and rows of samples padded to
// 64 samples (the SIMD routines read and write whole vectors past a row's
// end); virtual arrays held whole in memory with libjpeg's checks (an access
// past the array or wider than requested, or reading a row never written,
// is JERR_BAD_VIRTUAL_ACCESS; pre-zeroed arrays read 0 where not written);
// a request above libjpeg's limit, or one the system refuses, is
// JERR_OUT_OF_MEMORY; an unknown pool is JERR_BAD_POOL_ID. Errors go to the
// object's error manager, as libjpeg's own do.
//
// install() puts the manager into a created libjpeg object; it serves every
// later request. What libjpeg allocated while creating the object stays
// with libjpeg's manager, which jpeg_destroy_* still frees: the destroy
// calls this manager's self-destruction, which returns its blocks and hands
// over to libjpeg's. Thread rule: that of the object it serves (the coder's
// lock); one manager serves one object.
#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>

namespace service::bmp_processing {

class JpegMemory {
public:
  static constexpr std::size_t kRetained = std::size_t{8} << 20;

  JpegMemory();
  ~JpegMemory();
  JpegMemory(const JpegMemory&) = delete;
  JpegMemory& operator=(const JpegMemory&) = delete;

  void install(j_common_ptr info);

  // Blocks taken from the system so far, and the bytes the pools hold now.
  std::size_t blocksObtained() const { return mBlocksObtained; }
  std::size_t bytesHeld() const;

private:
  struct Block;
  struct Pool {
    Block* first = nullptr;
    Block* last = nullptr;
    Block* current = nullptr;
    std::size_t bytes = 0;
  };
  struct VirtualArray;
  struct Manager {
    jpeg_memory_mgr pub;
    JpegMemory* self;
  };

  static JpegMemory& of(j_common_ptr info);
  void* allocate(j_common_ptr info, int pool, std::size_t size, int which);
  // Row pointers to count rows: sample rows (padded) or block rows.
  void* rows(j_common_ptr info, int pool, std::size_t rowBytes, JDIMENSION count, bool samples);
  VirtualArray* request(j_common_ptr info, int pool, bool preZero, std::size_t rowBytes, JDIMENSION rows,
                        JDIMENSION maxAccess, bool samples);
  void* access(j_common_ptr info, VirtualArray* array, JDIMENSION start, JDIMENSION count, bool writable);
  void reset(int pool);
  void release(Pool& pool);

  static void* allocSmall(j_common_ptr info, int pool, std::size_t size);
  static void* allocLarge(j_common_ptr info, int pool, std::size_t size);
  static JSAMPARRAY allocSarray(j_common_ptr info, int pool, JDIMENSION samplesPerRow, JDIMENSION rows);
  static JBLOCKARRAY allocBarray(j_common_ptr info, int pool, JDIMENSION blocksPerRow, JDIMENSION rows);
  static jvirt_sarray_ptr requestVirtSarray(j_common_ptr info, int pool, boolean preZero, JDIMENSION samplesPerRow,
                                            JDIMENSION rows, JDIMENSION maxAccess);
  static jvirt_barray_ptr requestVirtBarray(j_common_ptr info, int pool, boolean preZero, JDIMENSION blocksPerRow,
                                            JDIMENSION rows, JDIMENSION maxAccess);
  static void realizeVirtArrays(j_common_ptr info);
  static JSAMPARRAY accessVirtSarray(j_common_ptr info, jvirt_sarray_ptr array, JDIMENSION start, JDIMENSION count,
                                     boolean writable);
  static JBLOCKARRAY accessVirtBarray(j_common_ptr info, jvirt_barray_ptr array, JDIMENSION start, JDIMENSION count,
                                      boolean writable);
  static void freePool(j_common_ptr info, int pool);
  static void selfDestruct(j_common_ptr info);

  Manager mManager{};
  jpeg_memory_mgr* mOriginal = nullptr;
  Pool mPools[JPOOL_NUMPOOLS];
  VirtualArray* mArrays = nullptr;  // of the current image
  std::size_t mBlocksObtained = 0;
};

}  // namespace service::bmp_processing
