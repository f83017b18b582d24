#pragma once
// hx::deflate::MemUnZip: a zip archive held in memory, as a file that
// minizip reads and writes through its table of file functions. Open the
// archive with unzOpen2("fromMemory", memUnZip.table()) (or zipOpen2 to
// write one); the name is not used. The object must outlive the handle and
// is not copied or moved, because the table's opaque pointer is its address.
//
// Reads stop at the end of the bytes; writes grow them (with zeros up to
// the position first). Positions are 32-bit: an archive in memory stays
// below 4 GiB. One thread at a time.
#include <minizip/ioapi.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hx::mem {
class MemoryAtomList;
}

namespace hx::deflate {

class MemUnZip {
public:
  // A copy of all bytes of the list / of the string.
  explicit MemUnZip(const hx::mem::MemoryAtomList& list);
  explicit MemUnZip(const std::string& bytes);
  MemUnZip(const MemUnZip&) = delete;
  MemUnZip& operator=(const MemUnZip&) = delete;

  // Position 0 and the table filled, its opaque pointer this object.
  void init();
  zlib_filefunc_def* table() { return &functions; }

  // minizip's file functions; the opaque pointer is the object.
  static voidpf ZCALLBACK open_file(voidpf opaque, const char* name, int mode);
  // Copies as many bytes as asked and as remain; 0 at or beyond the end.
  static uLong ZCALLBACK read_file(voidpf opaque, voidpf stream, void* buffer, uLong size);
  // 0 when the write would pass 4 GiB; else size.
  static uLong ZCALLBACK write_file(voidpf opaque, voidpf stream, const void* buffer, uLong size);
  static long ZCALLBACK tell_file(voidpf opaque, voidpf stream);
  // Origin 0 start, 1 position, 2 end; -1 for another origin (no move) and
  // for a position beyond the end (which is kept).
  static long ZCALLBACK seek_file(voidpf opaque, voidpf stream, uLong offset, int origin);
  static int ZCALLBACK close_file(voidpf opaque, voidpf stream);
  static int ZCALLBACK testerror_file(voidpf opaque, voidpf stream);

  zlib_filefunc_def functions{};
  std::uint32_t position = 0;
  std::vector<char> bytes;
};

}  // namespace hx::deflate
