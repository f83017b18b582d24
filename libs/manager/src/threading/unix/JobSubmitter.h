#pragma once
// hx::threading::posix::JobSubmitter: runs a job with administrator rights.
// A job is a property-list dictionary with "Label" (string), "RunAtLoad"
// (boolean), "Program" (string) and "ProgramArguments" (array of strings, the
// first being the name the program sees as its own). The installed instance
// is the Linux layer (LinuxJobSubmitter) unless a test replaced it.
#include <memory>
#include <string>

// libplist's node handle.
typedef void* plist_t;

namespace hx::threading::posix {

class AdminAuthorization;

class JobSubmitter {
public:
  virtual ~JobSubmitter();
  // Removes the job of that label, stopping its program when it still runs;
  // true when there was one.
  virtual bool removeJob(const std::string& label, const AdminAuthorization& authorization) = 0;
  // Starts the job at once; true when its program was started.
  virtual bool submitJob(plist_t job, const AdminAuthorization& authorization) = 0;

  static JobSubmitter& current();
  // Installs `submitter` (null: the Linux layer again) and returns the one it replaces.
  static std::unique_ptr<JobSubmitter> replace(std::unique_ptr<JobSubmitter> submitter);
};

}  // namespace hx::threading::posix
