#include "threading/unix/JobSubmitter.h"

#include "threading/unix/LinuxJobSubmitter.h"
#include "threading/unix/PlatformSlot.h"

#include <utility>

namespace hx::threading::posix {
namespace {
std::unique_ptr<JobSubmitter> makeLinuxSubmitter() { return std::make_unique<LinuxJobSubmitter>(); }

PlatformSlot<JobSubmitter>& slot()
{
  static PlatformSlot<JobSubmitter> instance(&makeLinuxSubmitter);
  return instance;
}
}  // namespace

JobSubmitter::~JobSubmitter() = default;

JobSubmitter& JobSubmitter::current() { return slot().get(); }

std::unique_ptr<JobSubmitter> JobSubmitter::replace(std::unique_ptr<JobSubmitter> submitter)
{
  return slot().replace(std::move(submitter));
}

}  // namespace hx::threading::posix
