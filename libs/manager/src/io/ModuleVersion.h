#pragma once
// The version of a program file: of the running program itself, of a program
// inside an application bundle (its Info.plist), or of a shell script (its
// "#version=" line). The program logs its own version at start, sends it in
// the server handshake and compares tool versions when it updates them.
//
// No function reports a failure: unreadable files and missing entries give
// the fallback version, the empty text or what the entry held. Safe from any
// thread; the answers of the machine come through hx::platform::moduleSource()
// (see io/unix/ModuleSource.h).
#include <string>
#include <vector>

namespace hx::io {

// The version of a module whose version cannot be told.
inline constexpr const char* kFallbackModuleVersion = "15.0.0.0";

// The version of the program file or script at `path`:
// - a path ending in ".sh": the rest of the last line holding "#version=",
//   after its first "#version=" (not trimmed); empty without such a line or
//   when the script cannot be read;
// - the running program's own executable (compared byte for byte): its short
//   version, "." and its build number, or the fallback when either is missing;
// - a path within an application bundle: extractVersionFromInfoPlist of the
//   bundle's Info.plist;
// - anything else: the fallback version.
std::string getModuleVersion(const std::string& path);

// True when exactly one folder of the path's folder part (all before its last
// component) has ".app" in its name, letter case significant.
bool isWithinAppBundle(const std::string& path);

// "/" + the folders of the path's folder part up to and including the first
// one named "Contents", each followed by "/", then "Info.plist"; the empty
// text when no folder is named "Contents".
std::string findInfoPlistWithinBundle(const std::string& path);

// The entry "CFBundleShortVersionString" of the property list, ".", and the
// entry "CFBundleVersion"; a missing entry or unreadable file contributes the
// empty text, so the result is then "." or one version with a dot.
std::string extractVersionFromInfoPlist(const std::string& plistPath);

// Runs `program` (searched in PATH when it has no "/") with `arguments` as its
// argument vector, never through a shell; returns everything it wrote to its
// standard output once it has ended, or "ERROR" when it cannot be started.
// Its exit status is not examined. Blocks until the program ends.
std::string exec(const std::string& program, const std::vector<std::string>& arguments);

// A malloc'd zero-terminated copy of the UTF-8 text `text` (the caller frees
// it); null for a null pointer or bytes that are not well-formed UTF-8.
char* MYCFStringCopyUTF8String(const char* text);

}  // namespace hx::io
