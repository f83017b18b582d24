#pragma once
// hx::threading::posix::LinuxJobSubmitter: jobs with administrator rights on
// Linux. A job's program starts at once with its argument array: directly
// when the authorization has the rights already, otherwise through the
// authorization's elevator (pkexec, which runs the program as root after
// asking the user). No shell is involved. The submitter remembers the last
// program started for each label, so that removing the label stops it
// (SIGTERM) while it runs. Safe from any thread.
#include "threading/unix/JobSubmitter.h"

#include <map>
#include <mutex>

namespace hx::threading::posix {

class ChildProcess;

class LinuxJobSubmitter : public JobSubmitter {
public:
  LinuxJobSubmitter();
  ~LinuxJobSubmitter() override;

  bool removeJob(const std::string& label, const AdminAuthorization& authorization) override;
  // False for a dictionary without a label or a program, or whose
  // "RunAtLoad" is not true, and when the program could not be started.
  bool submitJob(plist_t job, const AdminAuthorization& authorization) override;

private:
  std::mutex mLock;
  std::map<std::string, std::unique_ptr<ChildProcess>> mJobs;
};

}  // namespace hx::threading::posix
