#pragma once
// InRemoteAccessSteps: what the two editions' session screens (the customer
// module's remote access, the remote host's support session) do alike while
// a supporter has the inquiry: how a change of the inquiry's read model
// moves them, building the summary they leave with, and whether the entry
// brings the window to the front or minimises it as the session asks.
//
// The summary's callback is bound to the state's connections, so the
// state's exit (disconnect_all) cuts a summary still being built and it
// can never end a later visit.
//
// Thread rule: the machine's (main) thread.
#pragma push_macro("emit")
#undef emit
#include "delegate/SmartPtr.h"
#pragma pop_macro("emit")

#include <boost/shared_ptr.hpp>

#include <functional>

namespace hx::delegate {
class CallBack;
}

namespace application {
class AbstractAppEvent;
namespace dm {
class InquiryAbstractValue;
class InquiryRdModelProjection;
class LoggedOnUser;
class SessionImpl;
}  // namespace dm
namespace service {
class DO_Repository;
}
}  // namespace application

class InRemoteAccessSteps {
public:
  using User = SmartPtr<application::dm::LoggedOnUser>;
  using ReadModel = SmartPtr<application::dm::InquiryRdModelProjection>;
  using Summary = SmartPtr<application::dm::InquiryAbstractValue>;
  using Step = std::function<void()>;
  using MinimizeAsk = bool (application::dm::SessionImpl::*)() const;

  // After a change of the inquiry: an inquiry that is no longer the user's
  // valid one (finished, erased, the user no longer its client) runs
  // `leaveWithSummary`; one with neither an assigned nor a lost supporter
  // runs `waitForSupporter`; otherwise nothing.
  static void followChange(const User& user, const ReadModel& readModel, const Step& leaveWithSummary,
                           const Step& waitForSupporter);

  // Builds the inquiry's summary and hands it to `post` while `owner`'s
  // connections stand.
  static void buildSummary(hx::delegate::CallBack& owner, application::service::DO_Repository* repository,
                           const ReadModel& readModel, const std::function<void(const Summary&)>& post);

  // UI_MINIMIZE when the inquiry's active session asks it (by `asks`, the
  // question of the edition), else UI_RESTORE.
  static boost::shared_ptr<application::AbstractAppEvent> frontEvent(const ReadModel& inquiry, MinimizeAsk asks);
};
