#include "io/unix/ModuleSource.h"

#include "unix/Replaceable.h"

#include <plist/plist.h>

#include <cerrno>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

// NORVALE_VERSION_STRING and NORVALE_BUILD_NUMBER come from the build.
#define NORVALE_STRINGIFY_(x) #x
#define NORVALE_STRINGIFY(x) NORVALE_STRINGIFY_(x)

namespace hx::platform {
namespace {

Replaceable<ModuleSource> gSource;

// libplist parses and frees nested containers recursively, so a list nested
// deeply enough would overflow the stack. Info.plist files hold a few dozen
// containers; a list that might nest deeper than this is not parsed.
constexpr std::size_t kMaxPlistNesting = 4096;

bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view word)
{
  if (at > text.size() || text.size() - at < word.size())
    return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = text[at + i];
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i])
      return false;
  }
  return true;
}

// An upper bound of the nesting: in a binary list the number of objects
// (the parser refuses cycles), in an XML list the number of container tags.
bool nestingIsBounded(std::string_view bytes)
{
  constexpr std::string_view kBinaryMark = "bplist00";
  constexpr std::size_t kTrailerSize = 32;
  if (bytes.substr(0, kBinaryMark.size()) == kBinaryMark) {
    if (bytes.size() < kBinaryMark.size() + kTrailerSize)
      return true;  // too short for the parser to read anything
    // The trailer's object count: 8 bytes, big-endian, 8 bytes into it.
    const std::string_view count = bytes.substr(bytes.size() - kTrailerSize + 8, 8);
    unsigned long long objects = 0;
    for (const char c : count)
      objects = (objects << 8) | static_cast<unsigned char>(c);
    return objects <= kMaxPlistNesting;
  }
  std::size_t containers = 0;
  for (std::size_t at = bytes.find('<'); at != std::string_view::npos; at = bytes.find('<', at + 1))
    if ((startsWithNoCase(bytes, at + 1, "array") || startsWithNoCase(bytes, at + 1, "dict")) &&
        ++containers > kMaxPlistNesting)
      return false;
  return true;
}

// The whole file, or false when it cannot be read or is too large to be a
// property list.
bool readSmallFile(const std::string& path, std::string& contents)
{
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
            static_cast<unsigned long long>(info.st_size) <= kMaxPlistFileSize;
  char buffer[8192];
  while (ok) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    contents.append(buffer, static_cast<std::size_t>(got));
    // The file may grow while it is read.
    ok = contents.size() <= kMaxPlistFileSize;
  }
  ::close(fd);
  return ok;
}

}  // namespace

ModuleSource::~ModuleSource() = default;

std::string ModuleSource::executablePath()
{
  char path[PATH_MAX + 1];
  const ssize_t length = ::readlink("/proc/self/exe", path, PATH_MAX);
  if (length <= 0)
    return std::string();
  return std::string(path, static_cast<std::size_t>(length));
}

bool ModuleSource::ownEntry(const std::string& key, std::string& value)
{
  if (key == "CFBundleShortVersionString") {
    value = NORVALE_VERSION_STRING;
    return true;
  }
  if (key == "CFBundleVersion") {
    value = NORVALE_STRINGIFY(NORVALE_BUILD_NUMBER);
    return true;
  }
  return false;
}

std::string ModuleSource::plistEntry(const std::string& plistPath, const std::string& key)
{
  std::string contents;
  if (!readSmallFile(plistPath, contents))
    return std::string();
  return plistEntryFromBytes(contents, key);
}

std::string plistEntryFromBytes(std::string_view bytes, const std::string& key)
{
  if (bytes.empty() || bytes.size() > kMaxPlistFileSize || !nestingIsBounded(bytes))
    return std::string();
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  if (!root)
    return std::string();
  std::string text;
  if (plist_get_node_type(root) == PLIST_DICT) {
    plist_t entry = plist_dict_get_item(root, key.c_str());
    if (entry && plist_get_node_type(entry) == PLIST_STRING) {
      uint64_t length = 0;
      if (const char* value = plist_get_string_ptr(entry, &length))
        text.assign(value, static_cast<std::size_t>(length));
    } else if (entry && plist_get_node_type(entry) == PLIST_UINT) {
      uint64_t value = 0;
      plist_get_uint_val(entry, &value);
      text = std::to_string(value);
    }
  }
  plist_free(root);
  return text;
}

ModuleSource& moduleSource() { return gSource.get(); }

ModuleSource* setModuleSource(ModuleSource* source) { return gSource.replace(source); }

}  // namespace hx::platform
