#pragma once
// What the kernel says about one process: whether it lives (a zombie, or a
// process that is being reaped, counts as ended), the path of its
// executable (/proc/<pid>/exe, or the first word of its command line when
// that link cannot be read, as for another user's process) and its owner.
// The kernel's short command name is not used: it holds only 15 characters.
//
// Any thread; no lock. A pid of 0 or below never names a process here.
#include <sys/types.h>

#include <string>

namespace service::unix {

struct ProcessImage {
  bool alive = false;
  std::string executable;
  uid_t owner = static_cast<uid_t>(-1);
};

ProcessImage readProcessImage(long long pid);

}  // namespace service::unix
