#pragma once
// The file-system calls of the file layer that must not be fooled by what
// other local users may plant in shared folders.
//
// The program's shared folders (logs, settings for all users, product files)
// are writable by every user, and the program may run as root. So an entry
// there is never trusted by name alone: permissions are changed only on an
// entry opened without following a symbolic link and checked on its open
// descriptor, files are opened for writing without following a symbolic
// link, and renames that must not replace anything are atomic.
//
// Plain functions; safe from any thread. Failures leave errno as the failed
// call set it.
#include "ErrorID.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <sys/types.h>

namespace hx::platform {

// Changes the permission bits of the entry at `path`: the new mode is the old
// one without the bits of `clear`, plus the bits of `set`. The entry itself
// is opened (a symbolic link is not followed) and examined on its descriptor:
// only a regular file with one name or a folder, owned by the process's
// effective user or by root, is changed, and the change is made through that
// descriptor, so that swapping the entry meanwhile changes nothing else.
// hx_CouldNotOpenFile when the entry cannot be opened or examined (missing,
// say); hx_CouldNotWriteFile when it is refused (logged at LogError) or the
// change fails; otherwise NoError.
ErrorID changeMode(const std::string& path, mode_t clear, mode_t set);

// True when the entry at `path` is itself a symbolic link.
bool isSymbolicLink(const std::string& path);

// Renames `from` to `to` only when nothing is named `to`, atomically: 0, or
// -1 with errno (EEXIST when `to` exists; EINVAL where the file system cannot
// rename without replacing).
int renameNoReplace(const std::string& from, const std::string& to);

// Opens a stdio stream as fopen does for the modes "r", "w", "a" with "+",
// "b" and "x" (create, fail when the file exists), and closes it on exec.
// Modes that write do not follow a symbolic link at the name. `mustCreate`
// adds "x". Null with errno set on failure (EINVAL for an unknown mode).
FILE* openStream(const std::string& name, const std::string& mode, bool mustCreate);

// Sets the entry's access time to now and its modification time to the
// broken-down UTC time (following a symbolic link, like utime): 0 or -1.
int setModificationTime(const std::string& path, const std::tm& utc);

// Gives `to` the access and modification times of `from` when they can be
// read: 0 or -1.
int copyTimes(const std::string& from, const std::string& to);

}  // namespace hx::platform
