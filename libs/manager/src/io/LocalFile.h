#pragma once
// hx::io::LocalFile: a built-in read-only resource opened like a file, and
// the process-wide table of resources by upper-case name. Nothing fills the
// table on this platform, so every look-up misses and hx::io::File always
// opens disk files. A LocalFile is used by one thread at a time.
#include "ErrorID.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace hx::io {

class LocalFile {
public:
  LocalFile() = default;
  LocalFile(const LocalFile&) = delete;
  LocalFile& operator=(const LocalFile&) = delete;

  // Sets up the (empty) table.
  static void Init();
  // The size of the resource of that name (compared in upper case); 0 when
  // there is none.
  static std::uint64_t Exists(const std::string& name);
  // A stream on a real-file copy of the resource and the copy's name; on
  // this platform no stream and an empty name.
  static std::pair<FILE*, std::string> Cache(const std::string& name, bool flag);

  // Opens the resource: hx_CouldNotOpenFile when there is none.
  ErrorID Open(const std::string& name);
  // Marks it closed (position -1).
  void Close();
  // Copies up to `count` bytes from the position on and advances; 0 when
  // not open or at or past the end.
  unsigned Read(void* buffer, unsigned count);
  // Origin 0 from the start, 1 from the position, 2 from the end (any other
  // keeps the position). A negative target gives hx_InvalidOffset and keeps
  // the position; targets past the end are taken.
  ErrorID Seek(std::int64_t offset, int origin);

  bool isOpen() const { return mOpen; }
  std::int64_t position() const { return mPosition; }
  std::uint64_t size() const { return mSize; }
  const std::string& name() const { return mName; }

private:
  const unsigned char* mBytes = nullptr;
  std::int64_t mPosition = -1;
  std::uint64_t mSize = 0;
  std::string mName;
  bool mOpen = false;
};

// Resource enumeration callback: true, nothing to do on this platform.
bool EnumRessources(const char* type, const char* name);

}  // namespace hx::io
