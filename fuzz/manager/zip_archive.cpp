// Opening a zip archive held in memory, listing it, reading its entries into
// buffers and unpacking it into a folder: any bytes must give results, never
// a crash, and nothing may land outside the target folder.
//
// First byte: bit 0 builds a valid archive from the rest (entries of name,
// data and flags, then a byte to damage), so names such as "../x" and the
// entry formats are reached quickly; otherwise the rest is the archive
// itself. Bit 1: overwrite existing files.
#include "deflate/MemUnZip.h"
#include "deflate/ZipUtils.h"
#include "mem/MemoryAtomList.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr unsigned kMaxEntries = 256;

std::string take(const std::uint8_t*& at, const std::uint8_t* end, std::size_t n)
{
  n = std::min<std::size_t>(n, static_cast<std::size_t>(end - at));
  std::string s(reinterpret_cast<const char*>(at), n);
  at += n;
  return s;
}

std::string built(const std::uint8_t* at, const std::uint8_t* end)
{
  hx::deflate::MemUnZip mem{std::string()};
  ::zipFile zf = zipOpen2("fromMemory", APPEND_STATUS_CREATE, nullptr, mem.table());
  if (!zf) return {};
  while (end - at >= 3) {
    const unsigned nameLength = *at++;
    const std::string name = take(at, end, nameLength);
    const unsigned dataLength = at < end ? *at++ * 16u : 0;
    const std::string data = take(at, end, dataLength);
    const unsigned flags = at < end ? *at++ : 0;
    zip_fileinfo info{};
    info.external_fa = static_cast<uLong>((flags & 1) ? 0100755 : 0100644) << 16;
    const int method = (flags & 2) ? Z_DEFLATED : 0;
    if (zipOpenNewFileInZip(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method, method ? 6 : 0) != ZIP_OK)
      break;
    zipWriteInFileInZip(zf, data.data(), static_cast<unsigned>(data.size()));
    zipCloseFileInZip(zf);
    if (flags & 4) break;
  }
  const unsigned damage = at < end ? *at : 0;
  zipClose(zf, "comment");
  std::string bytes(mem.bytes.begin(), mem.bytes.end());
  if (damage && !bytes.empty()) bytes[damage * 7 % bytes.size()] ^= static_cast<char>(damage);
  return bytes;
}

// Made once and removed at exit; never destroyed before that.
const std::string& parentFolder()
{
  static const std::string* const folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zip-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return new std::string(pattern);
  }();
  static const bool removedAtExit = std::atexit([] {
    std::error_code ec;
    fs::remove_all(*folder, ec);
  }) == 0;
  static_cast<void>(removedAtExit);
  return *folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size < 1 || size > 1 << 16) return 0;
  const unsigned mode = data[0];
  const std::string bytes = (mode & 1) ? built(data + 1, data + size)
                                       : std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  hx::deflate::isZipContainer(bytes);
  hx::deflate::MemUnZip mem(bytes);
  unzFile archive = unzOpen2("fromMemory", mem.table());
  if (!archive) return 0;

  hx::deflate::getCommentString(archive);
  hx::deflate::contains(archive, "a");
  if (unzGoToFirstFile(archive) == UNZ_OK) {
    unsigned n = 0;
    do {
      hx::mem::MemoryAtomList list;
      hx::deflate::unzipFile(list, archive);
    } while (++n < kMaxEntries && unzGoToNextFile(archive) == UNZ_OK);
  }

  const std::string parent = parentFolder();
  const std::string target = parent + "/out/";
  hx::deflate::unzip(target, archive, false, (mode & 2) != 0);
  unzClose(archive);

  // Everything written lies in the target folder.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(parent, ec))
    if (entry.path().filename() != "out") std::abort();
  fs::remove_all(target, ec);
  return 0;
}
