#pragma once
// application::dm::Session ("Session", "1.1"): a support session, a
// distributed object owned by the process of the supporter who opened it.
// Only what the log-on session resource asks of it is declared here: whether
// it is open, and who presents and who controls (the participant's user
// identity, the address text of the user object, or the participant's
// description; empty when nobody holds the role), who takes part, and what its log files are named after: when it was created,
// its session name and how long it has lasted; and what an inquiry archives
// to start it again: its chat's identity, the lock code of its session name
// and its configuration (the session's own value, not a copy). The
// sessions' own code implements it; the defaults here are the answers of a
// session that was never set up (no time, no name, no duration, no chat,
// no lock code, no configuration, no participant).
//
// Thread rule: the main thread.
#include "domainmodel/DistributedDO.h"
#include "domainmodel/session/SessionNameIdentity.h"
#include "domainmodel/user/UserIdentity.h"
#include "domainmodel/values/DateTime.h"

#include "delegate/SmartPtr.h"

#include <cstdint>
#include <string>

namespace application::dm {

class LastingUserDescription;
class RemoteAccessConfigurationValue;
class User;

class Session : public DistributedDO {
public:
  static constexpr const char* cTypeName = "Session";
  static constexpr const char* cVersion = "1.1";
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }

  virtual bool isOpen() const = 0;
  // Open, and its state OPEN as the owner last published it.
  virtual bool isOpenAndInSync() const { return false; }
  virtual UserIdentity currentPresentingParticipantIdentity() const = 0;
  virtual UserIdentity currentControlingParticipantIdentity() const = 0;
  virtual SmartPtr<LastingUserDescription> currentPresentingParticipant() const;
  virtual SmartPtr<LastingUserDescription> currentControlingParticipant() const;
  // Whether the user presents; here by the presenter's identity against the
  // user's (the support session decides by its presenter's description).
  virtual bool isCurrentPresentingParticipant(const SmartPtr<User>& user) const;
  // Open, and the identity among its participants or its owner.
  virtual bool isInSession(const UserIdentity&) const { return false; }
  virtual DateTime creationTime() const { return DateTime(); }
  virtual SessionNameIdentity sessionNameIdentity() const { return SessionNameIdentity(); }
  // Whole seconds since the session began.
  virtual std::uint32_t durationSec() const { return 0; }
  // The identity text of the session's chat.
  virtual std::string sessionChatIdentity() const { return std::string(); }
  // Whether the user takes part in the session.
  virtual bool isSessionParticipant(const SmartPtr<User>&) const { return false; }
  // The lock code the session name was created with.
  virtual std::string sessionNameLockCode() const { return std::string(); }
  // Whether the session is being recorded, the recording hidden from its
  // participants, or paused.
  virtual bool isRecording() const { return false; }
  virtual bool isRecordingHidden() const { return false; }
  virtual bool isPauseRecording() const { return false; }
  virtual SmartPtr<RemoteAccessConfigurationValue> remoteAccessConfig() const
  {
    return SmartPtr<RemoteAccessConfigurationValue>();
  }
  // The remote function "close": ends the session on its owner's side and
  // answers once it is closed and erased from its inquiry. A session that
  // is not open answers sl_WrongState, as does one never set up.
  virtual void close(const std::string& caller, const Result& onResult, const Failure& onError);
};

}  // namespace application::dm
