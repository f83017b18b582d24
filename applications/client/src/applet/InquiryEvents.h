#pragma once
// The events by which the customer module's start screen, waiting and
// remote-access states hand the local user and the inquiry's read model on
// to each other. One definition, so that the state that posts and the state
// that reads an event always agree on its payload. Include after the
// application's event and domain headers (inside their "emit" guard).

namespace application::dm {
class InquiryRdModelProjection;
class LoggedOnUser;
}  // namespace application::dm

namespace inquiry_events {

using User = SmartPtr<application::dm::LoggedOnUser>;
using ReadModel = SmartPtr<application::dm::InquiryRdModelProjection>;
using WaitEvent = application::AppEvent<application::ENTER_WAIT_FOR_SUPPORTER_EVENT, User, ReadModel>;
using InquiryEvent = application::AppEvent<application::ENTER_INQUIRY_EVENT, User, ReadModel>;

}  // namespace inquiry_events
