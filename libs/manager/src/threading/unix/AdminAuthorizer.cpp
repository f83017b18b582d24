#include "threading/unix/AdminAuthorizer.h"

#include "threading/unix/LinuxAdminAuthorizer.h"
#include "threading/unix/PlatformSlot.h"

#include <utility>

namespace hx::threading::posix {
namespace {
PlatformSlot<AdminAuthorizer>& slot() { return platformSlot<AdminAuthorizer, LinuxAdminAuthorizer>(); }
}  // namespace

AdminAuthorization::AdminAuthorization(std::string elevator) : mElevator(std::move(elevator)) {}
AdminAuthorization::~AdminAuthorization() = default;

AdminAuthorizer::~AdminAuthorizer() = default;

AdminAuthorizer& AdminAuthorizer::current() { return slot().get(); }

std::unique_ptr<AdminAuthorizer> AdminAuthorizer::replace(std::unique_ptr<AdminAuthorizer> authorizer)
{
  return slot().replace(std::move(authorizer));
}

}  // namespace hx::threading::posix
