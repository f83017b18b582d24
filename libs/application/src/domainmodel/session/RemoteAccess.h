#pragma once
// application::dm::RemoteAccess ("RemoteAccess", "1.0"): the view that one
// process has of the presenting user's screen in a support session, a
// local view composed over objects of other processes. Declared here is
// what the recording control, the session's report on its presenter and
// the remote viewer window ask of it: the viewer endpoint of the
// presenter's screen (empty while none is open), whether the presenter is
// available, whether the presenter's log-on session has a process with
// system privileges (which still shows the login and security screens),
// whether the local user controls the presenter, and the text the viewer
// window is titled with. Its change signal fires when any of them may have
// changed. The remote-access code implements it.
//
// Thread rule: the main thread.
#include "ErrorID.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/user/LifeSignOfUser.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

namespace service {
class IRemoteAccessEndpoint;
}

namespace application::dm {

class LastingUserDescription;
class Session;
class User;

class RemoteAccess : public DomainObjectTraits<LocalViewOfRemote> {
public:
  static constexpr const char* cTypeName = "RemoteAccess";
  static constexpr const char* cVersion = "1.0";
  using Done = boost::function<void()>;
  using Failure = boost::function<void(hx::ErrorID)>;

  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }

  virtual boost::shared_ptr<::service::IRemoteAccessEndpoint> remoteAccessEndpoint() const = 0;
  virtual bool presenterIsAvailable() const = 0;
  // A presenter is available and the session's controller is the local user.
  virtual bool iAmControler() const = 0;
  // The local user is the session's presenter (whose own screen a viewer
  // need not show). The remote-access code answers; a view that cannot
  // tell says no.
  virtual bool iAmShower() const { return false; }
  // The presenter's display name while one is available, else the name part
  // of the session's name identity (UTF-8).
  virtual std::string info() const = 0;
  virtual bool presenterHasAccessToSecureScreen() const = 0;
  // The address text of the session followed.
  virtual std::string session() const { return std::string(); }
  // The session's presenter while the local user takes part, else empty.
  virtual SmartPtr<LastingUserDescription> currentPresenter() const;
  virtual LifeSignOfUser lifeSignOfCurrentPresenter() const { return ValueMissing; }

  // The session actions, on the presenter's log-on session.
  virtual void reboot(const std::string& text, unsigned int number, const Done& done, const Failure& failure);
  virtual void logoff(const Done& done, const Failure& failure);
  virtual void ctrlAltDel(const Done& done, const Failure& failure);
  virtual void enableZUD_forConsole(const Done& done, const Failure& failure);
  virtual void enableZUD_afterReboot(const Done& done, const Failure& failure);
  // sl_ConnectionClosed to the failure callback, from the calling thread's
  // queue (never inside the call).
  static void postConnectionClosed(const Failure& failure);

  // The repository configures a new view with the session it shows, then
  // the local user it shows it to, before onCreationDone. A view made
  // otherwise (by hand, in the tests) needs neither, hence no duty here.
  virtual void set(const SmartPtr<Session>&) {}
  virtual void set(const SmartPtr<User>&) {}
};

}  // namespace application::dm
