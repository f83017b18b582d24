#include "threading/unix/JobSubmitter.h"

#include "threading/unix/LinuxJobSubmitter.h"
#include "threading/unix/PlatformSlot.h"

#include <utility>

namespace hx::threading::posix {
namespace {
PlatformSlot<JobSubmitter>& slot() { return platformSlot<JobSubmitter, LinuxJobSubmitter>(); }
}  // namespace

JobSubmitter::~JobSubmitter() = default;

JobSubmitter& JobSubmitter::current() { return slot().get(); }

std::unique_ptr<JobSubmitter> JobSubmitter::replace(std::unique_ptr<JobSubmitter> submitter)
{
  return slot().replace(std::move(submitter));
}

}  // namespace hx::threading::posix
