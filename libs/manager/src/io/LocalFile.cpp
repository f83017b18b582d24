#include "io/LocalFile.h"
#include "io/AsciiCase.h"

#include <cstring>
#include <map>

namespace hx::io {
namespace {

using ResourceTable = std::map<std::string, std::pair<const unsigned char*, std::uint64_t>>;

// Created empty on first use; nothing adds entries on this platform, so
// reading it needs no lock.
const ResourceTable& table()
{
  static const ResourceTable resources;
  return resources;
}

const std::pair<const unsigned char*, std::uint64_t>* find(const std::string& name)
{
  LocalFile::Init();
  const auto it = table().find(asciiUpperCase(name));
  return it == table().end() ? nullptr : &it->second;
}

}  // namespace

void LocalFile::Init()
{
  table();
}

std::uint64_t LocalFile::Exists(const std::string& name)
{
  const auto* entry = find(name);
  return entry ? entry->second : 0;
}

std::pair<FILE*, std::string> LocalFile::Cache(const std::string&, bool)
{
  return {nullptr, std::string()};
}

ErrorID LocalFile::Open(const std::string& name)
{
  const auto* entry = find(name);
  if (!entry) return hx_CouldNotOpenFile;
  mBytes = entry->first;
  mPosition = 0;
  mSize = entry->second;
  mName = asciiUpperCase(name);
  mOpen = true;
  return NoError;
}

void LocalFile::Close()
{
  mOpen = false;
  mPosition = -1;
}

unsigned LocalFile::Read(void* buffer, unsigned count)
{
  if (!mOpen || mPosition < 0 || static_cast<std::uint64_t>(mPosition) >= mSize) return 0;
  const std::uint64_t left = mSize - static_cast<std::uint64_t>(mPosition);
  const unsigned n = left < count ? static_cast<unsigned>(left) : count;
  std::memcpy(buffer, mBytes + mPosition, n);
  mPosition += n;
  return n;
}

ErrorID LocalFile::Seek(std::int64_t offset, int origin)
{
  std::int64_t target = mPosition;
  bool overflow = false;
  switch (origin) {
  case 0: target = offset; break;
  case 1: overflow = __builtin_add_overflow(mPosition, offset, &target); break;
  case 2: overflow = __builtin_add_overflow(static_cast<std::int64_t>(mSize), offset, &target); break;
  default: break;
  }
  if (overflow || target < 0) return hx_InvalidOffset;
  mPosition = target;
  return NoError;
}

bool EnumRessources(const char*, const char*)
{
  return true;
}

}  // namespace hx::io
