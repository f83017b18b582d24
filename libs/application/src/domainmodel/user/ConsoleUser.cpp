#include "domainmodel/user/ConsoleUser.h"

#include "domainmodel/Configuration.h"
#include "domainmodel/inquiry/LocalComputerInquiry.h"
#include "domainmodel/user/LocalInquiryState.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "service/DO_Repository.h"

namespace application::dm {

const char* const ConsoleUser::cDefaultConsoleUserLogonName = "Console";

ConsoleUser::ConsoleUser() = default;

ConsoleUser::~ConsoleUser() = default;

void ConsoleUser::onCreationDone()
{
  UserImpl::onCreationDone();
  if (isForeign()) return;
  if (repository()) {
    if (const SmartPtr<Configuration> config = repository()->instance<Configuration>())
      computerUUID(UUID(config->getComputerIdentity().name()));
  }
  bindLocalInquiries();
}

void ConsoleUser::onShutdownBegin()
{
  disconnect_all();
  mLocalComputerInquiry.reset();
  UserImpl::onShutdownBegin();
}

bool ConsoleUser::hasActiveDesktop() const
{
  const SmartPtr<::service::OS_AbstractionService> os = osApi();
  return os && (os->activeDesktopsOf(os->currentProcessWindowsSessionId()) & 1u) != 0;
}

void ConsoleUser::bindLocalInquiries()
{
  mLocalComputerInquiry = localComputerInquiry();
  if (mLocalComputerInquiry) mLocalComputerInquiry->onChangesNotify(this, &ConsoleUser::updateInquiryState);
}

void ConsoleUser::updateInquiryState() { local_inquiry::apply(*this, mLocalComputerInquiry.get()); }

}  // namespace application::dm
