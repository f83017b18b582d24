#pragma once
// Where the folders of the program's macOS layout lie on this platform.
//
// The program names its shared folders as on macOS ("/Users/Shared/...",
// "/Library/...", "/Applications/..."). resolveFolder is the one place that
// maps such a name to a real folder: every absolute name is put under one
// root, and names under the home folder ("~/...") resolve against $HOME. The
// root is $NORVALE_ROOT when set; otherwise /var/lib/norvale for a process
// running as root, and ${XDG_DATA_HOME:-$HOME/.local/share}/norvale for any
// other. The environment is read at every call, so that a test's folders
// hold from the moment it sets them. Safe from any thread as long as nobody
// changes the environment meanwhile.
#include <string>

namespace hx::platform {

// The root for the given environment values (null or empty: not set). Without
// NORVALE_ROOT, XDG_DATA_HOME and HOME, a process that is not root uses the
// home folder of its user's password entry.
std::string folderRoot(const char* norvaleRoot, const char* xdgDataHome, const char* home, bool runsAsRoot);

// "/Users/Shared/x/" becomes "<root>/Users/Shared/x/"; "~" and "~/x" become
// "$HOME" and "$HOME/x" (the password entry's home folder when HOME is not
// set); any other text (relative) is returned unchanged.
std::string resolveFolder(const std::string& macFolder);

// $HOME without final separators; empty when it is not set.
std::string homeFolder();

// The folder for temporary names, with a final "/": $TMPDIR when it is an
// absolute path, else "/tmp/".
std::string temporaryFolder();

}  // namespace hx::platform
