#pragma once
// Where the module versions come from on this platform: the running program's
// path (/proc/self/exe), its own version entries (build-time constants, in
// place of a main bundle's information dictionary) and the entries of a
// property-list file (read in-process with libplist, never through a tool or
// a shell). hx::io::getModuleVersion asks only the object installed here, so
// a test can stand in for it: derive from ModuleSource, override what to fake
// and install it with setModuleSource. The base class gives the real answers.
//
// The installed object is read from any thread; install and restore it only
// while no other thread asks for versions.
#include <string>
#include <string_view>

namespace hx::platform {

class ModuleSource {
public:
  ModuleSource() = default;
  ModuleSource(const ModuleSource&) = delete;
  ModuleSource& operator=(const ModuleSource&) = delete;
  virtual ~ModuleSource();

  // The full path of the running program's executable; empty when it cannot
  // be read.
  virtual std::string executablePath();
  // The running program's own entry `key` ("CFBundleShortVersionString":
  // the version's first three numbers, "CFBundleVersion": the build number);
  // false for any other key.
  virtual bool ownEntry(const std::string& key, std::string& value);
  // The text of the top-level entry `key` of the property list in the file;
  // empty when the file cannot be read or is no property list, or the entry
  // is missing or neither a string nor a number.
  virtual std::string plistEntry(const std::string& plistPath, const std::string& key);
};

// The installed source (the real one unless a test installed another).
ModuleSource& moduleSource();
// Installs `source` and returns the previous one; nullptr restores the real
// source. The caller keeps ownership and keeps the object alive while installed.
ModuleSource* setModuleSource(ModuleSource* source);

// The text of the top-level entry `key` of a property list (XML or binary)
// held in memory, as ModuleSource::plistEntry describes. Any bytes are
// accepted; unreadable ones give the empty text, and so does a list that
// might nest more than 4096 containers deep (more than 4096 container tags,
// or a binary list of more than 4096 objects), which is not parsed at all.
std::string plistEntryFromBytes(std::string_view bytes, const std::string& key);

// Files larger than this are not read as property lists.
inline constexpr std::size_t kMaxPlistFileSize = 4u << 20;

}  // namespace hx::platform
