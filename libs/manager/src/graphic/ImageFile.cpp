#include "graphic/ImageFile.h"

#include "log/FullLog.h"
#include "mem/MemoryAtomList.h"

#include <sys/stat.h>
#include <vector>

namespace hx::graphic {

ImageFile::~ImageFile()
{
  if (m_file) Close();
}

bool ImageFile::Open(const std::string& path, const char* mode)
{
  if (m_file) Close();
  m_path = path;
  m_file = std::fopen(path.c_str(), mode);
  return m_file != nullptr;
}

std::size_t ImageFile::Read(void* data, std::size_t n)
{
  if (!m_file || n == 0) return 0;
  const std::size_t got = std::fread(data, 1, n, m_file);
  if (got < n && std::ferror(m_file)) {
    HX_LOG(LogError) << "Read error on file '" << m_path << "'";
  }
  return got;
}

bool ImageFile::ReadAll(mem::MemoryAtomList& out, std::uint64_t limit)
{
  std::vector<unsigned char> buffer(1 << 16);
  std::uint64_t total = 0;
  while (true) {
    const std::size_t n = Read(buffer.data(), buffer.size());
    if (n == 0) return !Error();
    total += n;
    if (total > limit) return false;
    out.push_back(buffer.data(), unsigned(n));
  }
}

std::size_t ImageFile::Write(const void* data, std::size_t n)
{
  if (!m_file) return 0;
  if (n == 0) return 0;
  const std::size_t put = std::fwrite(data, 1, n, m_file);
  if (put < n) {
    HX_LOG(LogError) << "Write error on file '" << m_path << "'";
  }
  return put;
}

bool ImageFile::Write(const mem::MemoryAtomList& data)
{
  for (const mem::MemoryAtom* a = data.first(); a; a = a->mNext.get())
    if (a->mLength && Write(a->mData, a->mLength) != a->mLength) return false;
  return true;
}

bool ImageFile::Error() const { return !m_file || std::ferror(m_file) != 0; }

std::int64_t ImageFile::Length() const
{
  struct stat st;
  if (!m_file || fstat(fileno(m_file), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

bool ImageFile::Close()
{
  if (!m_file) return true;
  const bool ok = std::fclose(m_file) == 0;
  m_file = nullptr;
  if (!ok) {
    HX_LOG(LogError) << "can't close file '" << m_path << "'";
  }
  return ok;
}

}  // namespace hx::graphic
