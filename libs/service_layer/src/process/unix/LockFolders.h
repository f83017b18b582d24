#pragma once
// service::unix_layer::LockFolders: where the single-instance lock files
// live. A lock file in a folder that every account may write (a shared
// "/tmp") could be created and locked first by any other account, which
// would keep the program from starting; so every account keeps its locks in
// a folder that only it (and root) can write:
// - root: "<NORVALE_ROOT>/run/norvale/" ("/run/norvale/" without the
//   variable), a folder root owns and nobody else writes, which every
//   account reads, because the user's instances make way for the instances
//   the remote-host service runs as root;
// - any other account: $XDG_RUNTIME_DIR when it is the account's private
//   folder, else the temporary folder when it is, else
//   "<temporary folder>norvale-<uid>/", made private.
// A folder is taken only when it is a real folder (no link), owned by the
// account, and writable by no one else; a folder that fails that check is
// never used, and nothing is made through it.
//
// Thread rule: any thread; every call looks at the folders afresh.
#include <string>
#include <sys/types.h>
#include <vector>

namespace service::unix_layer {

class LockFolders {
public:
  // The folder of `account`'s own lock files with a final "/", made for the
  // calling account when missing; empty when no folder fits.
  static std::string ownFolder(uid_t account);
  // The folders whose lock files tell `account` which instances run: its own
  // and, for an account other than root, root's when it fits. The folders
  // are not made.
  static std::vector<std::string> foldersToProbe(uid_t account);
  // Whether `folder` may hold lock files of `account`: a real folder, owned
  // by it, that neither its group nor others can write.
  static bool isPrivateFolder(const std::string& folder, uid_t account);

private:
  static std::string rootFolder();
};

}  // namespace service::unix_layer
