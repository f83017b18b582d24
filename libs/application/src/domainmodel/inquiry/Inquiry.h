#pragma once
// application::dm::Inquiry: a support request, stored on the server. Only
// what the user objects ask of it is declared here: attending it as a
// client for the first time and leaving it as the client itself. The
// inquiries' own code implements both; until then tests drive doubles.
//
// Thread rule: the main thread; answers come there, posted.
#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/ServerDO.h"

#include <boost/function.hpp>

#include <string>

namespace application::dm {

class User;

class Inquiry : public ServerDO {
public:
  static constexpr const char* cTypeName = "Inquiry";

  using Done = boost::function<void()>;
  using Failure = boost::function<void(hx::ErrorID)>;

  std::string getType() const override { return cTypeName; }

  // The user becomes a participant (or is one again) and attends the
  // inquiry in the store: done, or dm_TooManyParticipants, or the store's
  // error.
  virtual void attendVeryFirstTime(const SmartPtr<User>& user, const Done& success, const Failure& failure) = 0;
  // A participating user leaves by itself: done or the store's error;
  // hx_DoesNotExists (posted) for a user who takes no part.
  virtual void leaveByClientItself(const SmartPtr<User>& user, const Done& success, const Failure& failure) = 0;
};

}  // namespace application::dm
