#pragma once
// The few file-system operations that the all-users settings store and the
// zip extraction need with exact modes, made directly with POSIX calls:
// creating folders with a given mode (the file layer's CreatePath lets a new
// folder take over its parent's rights, world-writable ones included), and
// taking a shared file or folder into use only when it is one of the running
// user's own, with exactly the permission bits it should have. Neither
// follows a symbolic link at the entry it creates or changes. Safe from any
// thread; no state.
#include "ErrorID.h"

#include <string>
#include <sys/types.h>

namespace hx::io::posix {

// Creates every missing folder of the absolute or relative folder text
// (existing ones are taken as they are, links to folders included); new
// folders get mode less the file-creation mask. NoError when the folder
// exists afterwards; else the system error, logged.
ErrorID createFolders(const std::string& folderText, mode_t mode);

// Makes sure that the text names a folder (with `folder`) or a regular file
// of the running user, no symbolic link at its last component, with exactly
// the permission bits `mode`. A missing file is created exclusively (a link
// under the name is never followed) and gets its mode on the descriptor it
// was created with, so it never exists with other rights; a missing folder
// is an error. Everything is checked and changed on an open descriptor, and
// opening never blocks (a FIFO under the name is refused, not waited on).
// NoError when the entry is such afterwards. A link, an entry of another
// kind or one that another user owns is refused: logged, hx_AccessDenied,
// nothing changed. Any other failure: the system error, logged.
ErrorID claimOwnEntry(const std::string& text, bool folder, mode_t mode);

}  // namespace hx::io::posix
