#pragma once
// hx::graphic::ImageFile: the file through which bitmaps are read and
// written: a C stream opened with an fopen mode ("rb", "wb"), closed by its
// destructor. Short reads and writes and failed closes are logged. One
// thread uses a file at a time.
#include <cstdint>
#include <cstdio>
#include <string>

namespace hx {

namespace mem {
class MemoryAtomList;
}

namespace graphic {

class ImageFile {
public:
  ImageFile() = default;
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;
  ~ImageFile();

  // Whether the file opened.
  bool Open(const std::string& path, const char* mode);
  bool isOpen() const { return m_file != nullptr; }
  // The bytes read: fewer at the end of the file, 0 for n = 0 or on error
  // ("Read error on file '<path>'" is logged).
  std::size_t Read(void* data, std::size_t n);
  // Appends the rest of the file, at most `limit` bytes; false when the file
  // holds more or a read fails.
  bool ReadAll(mem::MemoryAtomList& out, std::uint64_t limit);
  // The bytes written; a short write logs "Write error on file '<path>'".
  std::size_t Write(const void* data, std::size_t n);
  // Writes every byte of the buffer; false on a short write.
  bool Write(const mem::MemoryAtomList& data);
  // Whether the stream recorded an error.
  bool Error() const;
  // The length in bytes, or -1 when it cannot be told.
  std::int64_t Length() const;
  // Closes the file; false (logged "can't close file '<path>'") when that
  // fails, which for a written file means data may be lost.
  bool Close();

private:
  std::FILE* m_file = nullptr;
  std::string m_path;
};

}  // namespace graphic
}  // namespace hx
