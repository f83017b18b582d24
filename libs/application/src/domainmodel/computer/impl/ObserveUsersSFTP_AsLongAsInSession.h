#pragma once
// application::dm::ObserveUsersSFTP_AsLongAsInSession,
// "ObserveUsersSFTP_AsLongAsInSession": offers one participant's SFTP
// address (with its SSH texts) exactly as long as he takes part in one
// support session. It follows the session and the participant's log-on
// session resource and holds the resource's SFTP address while the
// participant is in the open session and the resource is fully in sync;
// at every other moment it holds an empty address. It grants nothing on
// the SFTP server: access is offered by handing the address out and
// withdrawn by emptying it.
//
// Its change signal fires when the address part changes (the password the
// SFTP service puts into the URL is part of it); new SSH texts at the same
// address are taken silently. A failed look-up of the resource is not
// reported: the address becomes empty.
//
// Made through the local creator; whoever needs it then gives it its
// session and participant (set).
//
// Thread rule: the thread that creates it (the main thread); both
// subscriptions deliver there. No locks.
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/values/Url_w_SSH_Auth.h"

#include <string>

namespace application::dm {

class LastingUserDescription;
class Session;
class WindowsSessionResource;

class ObserveUsersSFTP_AsLongAsInSession : public hx::delegate::CallBack, public DomainObjectTraits<LocalObject> {
public:
  static constexpr const char* cTypeName = "ObserveUsersSFTP_AsLongAsInSession";
  static constexpr const char* cVersion = "1.0";
  // The log-on name answered while no resource is known.
  static constexpr const char* cNoLogonName = "TestUser";

  ObserveUsersSFTP_AsLongAsInSession();
  ~ObserveUsersSFTP_AsLongAsInSession() override;

  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
  void onCreationDone() override;
  void onShutdownBegin() override;

  // The participant; his resource is looked up and followed from then on.
  void set(const SmartPtr<LastingUserDescription>& user);
  // The session, followed from then on.
  void set(const SmartPtr<Session>& session);
  // Computes the offered address anew; notifies when its address part
  // changed.
  void reevaluateResult();

  bool isTargetAvailable() const { return !mTarget.getServer().empty(); }
  // The resource's current log-on name; cNoLogonName without a resource.
  std::string loginNameOfUser() const;
  // The address offered now (empty: none).
  const Url_w_SSH_Auth& target() const { return mTarget; }

private:
  Url_w_SSH_Auth mTarget;
  SmartPtr<LastingUserDescription> mUser;
  SmartPtr<Session> mSession;
  SmartPtr<WindowsSessionResource> mResource;
};

}  // namespace application::dm
