#include "domainmodel/session/Session.h"

#include "domainmodel/user/LastingUserDescription.h"
#include "domainmodel/user/User.h"

namespace application::dm {

SmartPtr<LastingUserDescription> Session::currentPresentingParticipant() const
{
  return SmartPtr<LastingUserDescription>();
}

SmartPtr<LastingUserDescription> Session::currentControlingParticipant() const
{
  return SmartPtr<LastingUserDescription>();
}

bool Session::isCurrentPresentingParticipant(const SmartPtr<User>& user) const
{
  if (!user) return false;
  const UserIdentity presenter = currentPresentingParticipantIdentity();
  return !presenter.empty() && presenter == user->userIdentity();
}

void Session::close(const std::string&, const Result&, const Failure& onError)
{
  postFailure(onError, hx::sl_WrongState);
}

}  // namespace application::dm
