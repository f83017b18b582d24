#pragma once
// The few file-system operations the settings stores and the zip extraction
// need, made directly with POSIX calls: resolving the fixed macOS folders
// under the program's root, creating folders, creating an empty file and
// setting the permissions of a shared file. None of them follows a symbolic
// link at the entry it creates or changes. Safe from any thread; no state.
#include "ErrorID.h"

#include <string>
#include <sys/types.h>

namespace hx::io::posix {

// The root that the fixed macOS folders ("/Users/Shared/...") resolve
// under: $NORVALE_ROOT when set, else /var/lib/norvale for root, else
// ${XDG_DATA_HOME:-$HOME/.local/share}/norvale. Without a final separator.
std::string fixedFolderRoot();
// The fixed folder text (beginning with "/") below that root.
std::string resolveFixedFolder(const std::string& macText);

// Creates every missing folder of the absolute or relative folder text
// (existing ones are taken as they are, links to folders included); new
// folders get mode less the file-creation mask. NoError when the folder
// exists afterwards; else the system error, logged.
ErrorID createFolders(const std::string& folderText, mode_t mode);

// Creates the file empty with the mode (less the mask) unless an entry of
// that name already exists, which is left alone; a link there is never
// followed. NoError when created or already there; else the system error.
ErrorID createEmptyFile(const std::string& fileText, mode_t mode);

// Gives the file (or with `folder` the folder) exactly the permission bits
// `mode`. The entry is opened without following a link, and checked and
// changed on the open descriptor: a link, an entry of the other kind or one
// that another user owns is refused (logged, hx_AccessDenied) unless it
// already has those bits.
ErrorID setPermissions(const std::string& text, bool folder, mode_t mode);

}  // namespace hx::io::posix
