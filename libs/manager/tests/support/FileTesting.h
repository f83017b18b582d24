#pragma once
// Helpers of the file-layer tests: small files made in the test folder,
// permission bits, and code run as an unprivileged user, so that denials hold
// also where the tests run as root.
#include <functional>
#include <string>
#include <sys/types.h>

namespace norvale::testing {

// The test folder with "/" and `relative` appended.
std::string inTestFolder(const std::string& relative);
// Writes `contents` to `path` (its folders made first) and sets `mode`.
void writeFile(const std::string& path, const std::string& contents, mode_t mode = 0644);
void makeFolder(const std::string& path, mode_t mode = 0755);
// The permission bits (07777) of the entry, not following a link; -1 when
// it is missing.
int modeOf(const std::string& path);
// The permission bits (07777) of the entry, not following a link; a failed
// check when it is missing.
mode_t permissionsOf(const std::string& path);
bool entryExists(const std::string& path);
// Reads a whole file; empty when it cannot be read.
std::string readFile(const std::string& path);

// Runs `body` in a forked child as the user "nobody" when the tests run as
// root (as the current user otherwise), in the folder it returns from
// unprivilegedFolder(), which that user owns. The child's exit code is
// `body`'s result; the function returns it (or 128 + the signal, or -1 when
// the child could not be made).
int runUnprivileged(const std::function<int()>& body);
// <test folder>/unprivileged: the folder of the child above.
std::string unprivilegedFolder();
// Plants a file of another user: the user "nobody" (through runUnprivileged)
// creates `path` with `contents` and exactly `mode`; the folders on the way
// must let that user in and the last one let it write. True when the file
// then belongs to another user than the running one, which needs root.
bool writeFileAsAnotherUser(const std::string& path, const std::string& contents, mode_t mode);

}  // namespace norvale::testing
