#include "deflate/MemUnZip.h"

#include "mem/MemoryAtomList.h"

#include <algorithm>
#include <cstring>

namespace hx::deflate {
namespace {
MemUnZip& self(voidpf opaque) { return *static_cast<MemUnZip*>(opaque); }
}  // namespace

MemUnZip::MemUnZip(const hx::mem::MemoryAtomList& list) : bytes(list.size())
{
  if (!bytes.empty()) list.copy(bytes.data());
  init();
}

MemUnZip::MemUnZip(const std::string& text) : bytes(text.begin(), text.end()) { init(); }

void MemUnZip::init()
{
  position = 0;
  functions.zopen_file = &MemUnZip::open_file;
  functions.zread_file = &MemUnZip::read_file;
  functions.zwrite_file = &MemUnZip::write_file;
  functions.ztell_file = &MemUnZip::tell_file;
  functions.zseek_file = &MemUnZip::seek_file;
  functions.zclose_file = &MemUnZip::close_file;
  functions.zerror_file = &MemUnZip::testerror_file;
  functions.opaque = this;
}

voidpf ZCALLBACK MemUnZip::open_file(voidpf opaque, const char*, int) { return opaque; }

uLong ZCALLBACK MemUnZip::read_file(voidpf opaque, voidpf, void* buffer, uLong size)
{
  MemUnZip& m = self(opaque);
  if (m.position >= m.bytes.size()) return 0;
  const uLong n = std::min<uLong>(size, m.bytes.size() - m.position);
  std::memcpy(buffer, m.bytes.data() + m.position, n);
  m.position += static_cast<std::uint32_t>(n);
  return n;
}

uLong ZCALLBACK MemUnZip::write_file(voidpf opaque, voidpf, const void* buffer, uLong size)
{
  MemUnZip& m = self(opaque);
  const std::uint64_t end = std::uint64_t{m.position} + size;
  if (end > UINT32_MAX) return 0;
  if (m.bytes.size() < end) m.bytes.resize(end, '\0');
  if (size) std::memcpy(m.bytes.data() + m.position, buffer, size);
  m.position = static_cast<std::uint32_t>(end);
  return size;
}

long ZCALLBACK MemUnZip::tell_file(voidpf opaque, voidpf) { return static_cast<long>(self(opaque).position); }

long ZCALLBACK MemUnZip::seek_file(voidpf opaque, voidpf, uLong offset, int origin)
{
  MemUnZip& m = self(opaque);
  std::uint32_t base = 0;
  switch (origin) {
  case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
  case ZLIB_FILEFUNC_SEEK_CUR: base = m.position; break;
  case ZLIB_FILEFUNC_SEEK_END: base = static_cast<std::uint32_t>(m.bytes.size()); break;
  default: return -1;
  }
  m.position = base + static_cast<std::uint32_t>(offset);
  return m.position <= m.bytes.size() ? 0 : -1;
}

int ZCALLBACK MemUnZip::close_file(voidpf, voidpf) { return 0; }

int ZCALLBACK MemUnZip::testerror_file(voidpf, voidpf) { return 0; }

}  // namespace hx::deflate
