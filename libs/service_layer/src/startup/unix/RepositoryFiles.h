#pragma once
// What the product repository asks of the file system on this platform: the
// status of an entry as it is (a symbolic link is not followed), the user
// the process runs as, and folders created with exact permissions.
//
// The repository holds programs that are run from it, so before one is run
// its file and folders are checked for who could have changed them. The
// status comes through the object installed here, so that a test can stand
// in for the owner of an entry (which only root could really change): derive
// from RepositoryFiles, override what to fake and install it with
// setRepositoryFiles. The base class gives the real answers.
//
// The installed object is read from any thread; install and restore it only
// while no other thread uses the repository.
#include "ErrorID.h"

#include <string>
#include <sys/types.h>

namespace tirem::platform {

struct EntryStatus {
  bool isLink = false;
  bool isFolder = false;
  bool isFile = false;
  uid_t owner = 0;
  // The permission bits.
  mode_t mode = 0;
};

class RepositoryFiles {
public:
  RepositoryFiles() = default;
  RepositoryFiles(const RepositoryFiles&) = delete;
  RepositoryFiles& operator=(const RepositoryFiles&) = delete;
  virtual ~RepositoryFiles();

  // The entry itself at `path` (lstat): false when there is none or it
  // cannot be examined.
  virtual bool status(const std::string& path, EntryStatus& out);
  // The effective user of the process.
  virtual uid_t currentUser();
};

// The installed layer (the real one unless a test installed another).
RepositoryFiles& repositoryFiles();
// Installs `files` and returns the previous one (nullptr: the real one);
// nullptr restores the real layer. The caller keeps ownership.
RepositoryFiles* setRepositoryFiles(RepositoryFiles* files);

// True when an entry of any kind, a dangling link included, is at `path`
// (a final separator is ignored).
bool entryExists(const std::string& path);

// Creates the folder with every missing parent; each folder made here gets
// exactly `mode`, whatever the parent's permissions and the file-creation
// mask. Existing folders stay as they are. NoError when the folder exists
// afterwards, else the error of the step that failed (hx_IsNoDirectory when
// a file is in the way).
hx::ErrorID createFoldersWithMode(const std::string& folder, mode_t mode);

// Takes the write permission of group and others from a file of this user,
// changed on the open file (a symbolic link is refused). NoError, or the
// error of the refusal or the change.
hx::ErrorID removeGroupAndOtherWrite(const std::string& file);

}  // namespace tirem::platform
