#pragma once
// application::dm::CurrentResource: the local view through which one side
// of a support connection uses what the log-on sessions of a computer
// offer: the addresses of the servers each session publishes and the
// session actions its resource carries out. For every call the view
// chooses one log-on session resource anew, by session number and by the
// rights the call needs; it keeps no chosen resource between calls.
//
// A local view over remote objects (kind 2): it exists only in the process
// that made it. Its concrete kinds supply the resources (findResource),
// tell whether they belong to this machine (resourcesAreLocal) and keep the
// addresses of the attached processes (findPsUrls).
//
// Session actions report exactly one of their two callbacks, never from
// inside the call: no fitting resource gives sl_ConnectionClosed, posted to
// the calling thread, and nothing is sent; otherwise the resource's remote
// function runs, and its errors reach the error callback unchanged. The
// success callback runs on the view's thread; an empty one is skipped.
// Address lookups make no remote call and give an empty address when no
// resource fits.
//
// Thread rule: the thread that creates it (the main thread); no locks.
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/values/Url.h"
#include "domainmodel/values/Url_w_SSH_Auth.h"
#include "threading/LogonSession.h"

#include <boost/function.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace application::dm {

class AttachOptions;
class ExecutableOptions;
class ExecutableOptionsEx;
class LocalAndServerUrl;
class WindowsSessionResource;

class CurrentResource : public DomainObjectTraits<LocalViewOfRemote> {
public:
  static constexpr const char* cTypeName = "CurrentResource";

  // Which resources of a log-on session a call accepts.
  enum ResourceRights : std::int32_t {
    SYSTEM_RIGHTS_ONLY = 0,
    USER_RIGHTS_ONLY = 1,
    SYSTEM_RIGHTS_PREFERRED = 2,
    USER_RIGHTS_PREFERRED = 3,
  };

  using Done = boost::function<void()>;
  using Failure = boost::function<void(hx::ErrorID)>;
  // Receives the UID of the started process.
  using PsStarted = boost::function<void(const std::string&)>;
  // Process UID to the process's address, in byte-wise order of the UIDs.
  using PsUrlMap = std::map<std::string, Url>;

  ~CurrentResource() override;

  std::string getType() const override { return cTypeName; }

  // Session actions (see above); the text and numbers go to the remote
  // function unchanged.
  virtual void reboot(hx::threading::LOGON_SESSION_ID session, const std::string& text, std::uint32_t number,
                      const Done& done, const Failure& failure);
  virtual void logoff(hx::threading::LOGON_SESSION_ID session, const Done& done, const Failure& failure);
  virtual void ctrlAltDel(hx::threading::LOGON_SESSION_ID session, const Done& done, const Failure& failure);
  virtual void enableZUD_forConsole(hx::threading::LOGON_SESSION_ID session, const Done& done,
                                    const Failure& failure);
  virtual void enableZUD_afterReboot(hx::threading::LOGON_SESSION_ID session, const Done& done,
                                     const Failure& failure);
  // "runAs" in the log-on session the options name; the process id it
  // answers is not passed on. `waitMs` is the remote side's wait time.
  virtual void runAsDetached(const ExecutableOptions& options, std::uint32_t waitMs, const Done& done,
                             const Failure& failure);
  // "runAsAttached" in the log-on session the options name; `started`
  // receives the process's UID.
  virtual void runAsAttached(const ExecutableOptionsEx& options, const AttachOptions& attach,
                             const PsStarted& started, const Failure& failure);

  // Address lookups: the nearer address of the chosen resource's pair (its
  // local one when resourcesAreLocal()), or the SFTP address as the
  // resource gives it; empty when no resource fits.
  virtual sl::Url findSystemClipboardUrl(hx::threading::LOGON_SESSION_ID session) const;
  virtual sl::Url findAppSharingUrl(hx::threading::LOGON_SESSION_ID session) const;
  virtual sl::Url findRemoteControlUrl(hx::threading::LOGON_SESSION_ID session) const;
  virtual sl::Url findPointerMouseUrl(hx::threading::LOGON_SESSION_ID session) const;
  virtual Url_w_SSH_Auth findSftpServerUrl(hx::threading::LOGON_SESSION_ID session) const;

  virtual const PsUrlMap& findPsUrls() const = 0;
  // The resource for that session and those rights; empty when none fits.
  virtual SmartPtr<WindowsSessionResource> findResource(hx::threading::LOGON_SESSION_ID session,
                                                        ResourceRights rights) const = 0;
  // The resources belong to the computer this process runs on.
  virtual bool resourcesAreLocal() const = 0;

  sl::Url selectNearestUrl(const LocalAndServerUrl& pair) const;

private:
  // The chosen resource's remote function, or sl_ConnectionClosed posted.
  template <class M, class Success, class... Args>
  void act(hx::threading::LOGON_SESSION_ID session, const char* function, M method, const Success& success,
           const Failure& failure, const Args&... args);
  // The success forwarders, which run the helpers below on the view's
  // thread (at once when the answer arrives there, else queued to it).
  Done successForwarder(const Done& done) const;
  PsStarted psCreatedForwarder(const PsStarted& started) const;
  static void forewardSuccess(const Done& done);
  static void forewardPsCreated(const PsStarted& started, const std::string& uid);
  sl::Url nearest(hx::threading::LOGON_SESSION_ID session, ResourceRights rights,
                  LocalAndServerUrl (WindowsSessionResource::*address)() const) const;
};

}  // namespace application::dm
