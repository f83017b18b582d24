#include "domainmodel/session/Session.h"

#include "domainmodel/user/User.h"

namespace application::dm {

void Session::close(const std::string&, const Result&, const Failure& onError)
{
  postFailure(onError, hx::sl_WrongState);
}

bool Session::isCurrentPresentingParticipant(const SmartPtr<User>& user) const
{
  if (!user) return false;
  const UserIdentity presenter = currentPresentingParticipantIdentity();
  return !presenter.empty() && presenter == user->userIdentity();
}

}  // namespace application::dm
