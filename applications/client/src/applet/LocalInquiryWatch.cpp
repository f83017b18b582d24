#include "applet/LocalInquiryWatch.h"

#pragma push_macro("emit")
#undef emit
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "presentation/applet/AppEvent.h"
#include "service/DO_Repository.h"
#include "applet/InquiryEvents.h"
#pragma pop_macro("emit")

#include "applet/AdHoc_WaitingState.h"

LocalInquiryWatch::Link LocalInquiryWatch::linkOf(application::service::DO_Repository& repository)
{
  const SmartPtr<application::dm::LocalComputer> computer = repository.instance<application::dm::LocalComputer>();
  return computer ? computer->localComputerInquiry() : Link();
}

bool LocalInquiryWatch::activeInquiryOfLoggedOnUser(const Link& link, User& user, ReadModel& inquiry)
{
  if (!link || !link->withinActiveInquiry()) return false;
  const SmartPtr<application::dm::User> member = link->myselfWithinInquiry();
  if (!member || !member->isLoggedOnUser()) return false;
  const User loggedOn(dynamic_cast<application::dm::LoggedOnUser*>(member.get()));
  const ReadModel current = link->currentInquiry();
  if (!AdHoc_WaitingState::isValidInquiry(loggedOn, current)) return false;
  user = loggedOn;
  inquiry = current;
  return true;
}

boost::shared_ptr<application::AbstractAppEvent> LocalInquiryWatch::startScreenMove(const User& user,
                                                                                  const ReadModel& inquiry)
{
  if (!inquiry) return {};
  if (inquiry->isUnclaimed() || inquiry->isReserved()) return inquiry_events::WaitEvent::create(user, inquiry);
  if (inquiry->isWithActiveRemoteAccess() || inquiry->isAssigned())
    return inquiry_events::InquiryEvent::create(user, inquiry);
  return {};
}
