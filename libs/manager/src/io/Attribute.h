#pragma once
// hx::io::Attribute: what a hx::io::Path reads about its entry, and the
// permission properties it can set (see Path::getAttributes and
// Path::setAttributes). Bits of an unsigned 32-bit value.
#include <cstdint>

namespace hx::io {

enum Attribute : std::uint32_t {
  ATTR_NONE = 0,
  // The entry exists.
  ATTR_EXISTS = 0x1,
  // A regular file.
  ATTR_FILE = 0x2,
  // A folder; when set, selects the folder form of ATTR_EVERYBODY.
  ATTR_DIRECTORY = 0x4,
  // Read: the owner may not write (0200 clear). Set: no write permission
  // for anybody; when clear, the owner's write permission is added.
  ATTR_READONLY = 0x10,
  // Read: some execute permission (0111). Set: the owner's execute
  // permission is added; when clear, every execute permission is removed.
  ATTR_EXECUTABLE = 0x20,
  // Read: all nine permission bits. Set: read and write for everybody on a
  // file; read, write and search for everybody plus the sticky flag (only
  // an entry's owner deletes or renames it) on a folder.
  ATTR_EVERYBODY = 0x200,
};

constexpr Attribute operator|(Attribute a, Attribute b)
{
  return static_cast<Attribute>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr Attribute operator&(Attribute a, Attribute b)
{
  return static_cast<Attribute>(static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b));
}
constexpr Attribute operator~(Attribute a)
{
  return static_cast<Attribute>(~static_cast<std::uint32_t>(a));
}

}  // namespace hx::io
