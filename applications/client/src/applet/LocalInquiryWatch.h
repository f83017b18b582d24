#pragma once
// LocalInquiryWatch: what the screen states that follow the local
// computer's inquiry link share. The watch holds the link in the state,
// connects the state's handler to its change signal on the state's thread
// and asks the link to announce itself, so the handler runs as soon as the
// entry has returned (the announcement is queued on that thread). The
// decision tells whether this computer's logged-on user takes part in an
// active inquiry that the session states accept as the user's
// own (the read model names the user as its client); the states post only
// then, otherwise the next state would send the machine straight back and
// the round would repeat for ever.
//
// Thread rule: the machine's (main) thread.
#pragma push_macro("emit")
#undef emit
#include "delegate/SmartPtr.h"
#include "domainmodel/inquiry/LocalComputerInquiry.h"
#include "threading/Post.h"
#pragma pop_macro("emit")

#include <boost/shared_ptr.hpp>

namespace application {
class AbstractAppEvent;
namespace dm {
class InquiryRdModelProjection;
class LoggedOnUser;
}  // namespace dm
namespace service {
class DO_Repository;
}
}  // namespace application

class LocalInquiryWatch {
public:
  using Link = SmartPtr<application::dm::LocalComputerInquiry>;
  using User = SmartPtr<application::dm::LoggedOnUser>;
  using ReadModel = SmartPtr<application::dm::InquiryRdModelProjection>;

  // The local computer's inquiry link; empty without a local computer.
  static Link linkOf(application::service::DO_Repository& repository);

  // Takes the link into `held`, connects `handler` of `state` to it and
  // lets it announce itself. Without a link `held` is left empty and
  // nothing runs.
  template <class State>
  static void start(State& state, application::service::DO_Repository& repository, Link& held,
                    void (State::*handler)())
  {
    held = linkOf(repository);
    if (!held) return;
    held->changeSignal().connect(&state, handler, hx::threading::currentThreadInfo());
    held->notifyChange();
  }

  // Whether the link's current inquiry is active, the computer takes part
  // in it as the logged-on user, and that user is the inquiry's client;
  // then `user` and `inquiry` are set.
  static bool activeInquiryOfLoggedOnUser(const Link& link, User& user, ReadModel& inquiry);

  // Where a start screen sends the machine for such an inquiry:
  // ENTER_WAIT_FOR_SUPPORTER_EVENT while it is unclaimed or reserved (also
  // with active remote access), else ENTER_INQUIRY_EVENT with active remote
  // access or an assigned supporter, both with the user and the read model;
  // null when none of these holds.
  static boost::shared_ptr<application::AbstractAppEvent> startScreenMove(const User& user,
                                                                          const ReadModel& inquiry);
};
