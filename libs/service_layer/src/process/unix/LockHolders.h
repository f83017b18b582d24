#pragma once
// service::unix_layer::LockHolders: who holds the flock of an open file. A
// lock file that other accounts must read (root's, which the users'
// instances probe) can be opened by any of them, and so be locked by any of
// them, for as long as it likes: the holders tell an instance of ours from
// another account sitting on the file. The system lists every lock with the
// process that took it (/proc/locks), and a process's folder in /proc
// belongs to its account.
//
// Thread rule: any thread; each call reads the lists afresh.
#include <sys/types.h>

namespace service::unix_layer {

class LockHolders {
public:
  // Whether a process of `account` or of root holds a flock of the file
  // open at `fd`. False when only other accounts hold one or none is held;
  // true when the list cannot be read (no holder can be ruled out).
  static bool heldByAccountOrRoot(int fd, uid_t account);
};

}  // namespace service::unix_layer
