#pragma once
// hx::threading::posix::JobSubmitter: runs a job with administrator rights.
// A job is a property-list dictionary with "Label" (string), "RunAtLoad"
// (boolean), "Program" (string) and "ProgramArguments" (array of strings, the
// first being the name the program sees as its own).
//
// On Linux a job's program starts at once with its argument array: directly
// when the authorization has the rights already, otherwise through the
// authorization's elevator (pkexec, which runs the program as root after
// asking the user). No shell is involved. The submitter remembers the last
// program started for each label, so that removing the label stops it
// (SIGTERM) while it runs.
//
// A test can stand in for the machine: derive, override and install the
// object with setJobSubmitter. Safe from any thread; install and restore only
// while no other thread submits.
#include <map>
#include <memory>
#include <mutex>
#include <string>

// libplist's node handle.
typedef void* plist_t;

namespace hx::threading::posix {

class AdminAuthorization;
class ChildProcess;

class JobSubmitter {
public:
  JobSubmitter();
  JobSubmitter(const JobSubmitter&) = delete;
  JobSubmitter& operator=(const JobSubmitter&) = delete;
  virtual ~JobSubmitter();

  // Removes the job of that label, stopping its program when it still runs;
  // true when there was one.
  virtual bool removeJob(const std::string& label, const AdminAuthorization& authorization);
  // Starts the job at once; true when its program was started. False for a
  // dictionary without a label or a program, or whose "RunAtLoad" is not true.
  virtual bool submitJob(plist_t job, const AdminAuthorization& authorization);

private:
  std::mutex mLock;
  std::map<std::string, std::unique_ptr<ChildProcess>> mJobs;
};

// The installed submitter (the real one unless a test installed another).
JobSubmitter& jobSubmitter();
// Installs `submitter` and returns the previous one; nullptr restores the
// real one. The caller keeps ownership and keeps the object alive while installed.
JobSubmitter* setJobSubmitter(JobSubmitter* submitter);

}  // namespace hx::threading::posix
