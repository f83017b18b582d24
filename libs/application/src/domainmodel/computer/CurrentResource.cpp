#include "domainmodel/computer/CurrentResource.h"

#include "delegate/bind_w_args.h"
#include "domainmodel/computer/AttachOptions.h"
#include "domainmodel/computer/ExecutableOptions.h"
#include "domainmodel/computer/ExecutableOptionsEx.h"
#include "domainmodel/computer/WindowsSessionResource.h"
#include "domainmodel/values/LocalAndServerUrl.h"
#include "threading/Post.h"
#include "threading/ThreadInfo.h"

namespace application::dm {

namespace {

// Runs `call` on `thread`: at once when it is the current one (or none is
// known), else queued to it.
void runOn(const SmartPtr<hx::threading::ThreadInfo>& thread, const boost::function<void()>& call)
{
  if (!thread || hx::threading::currentThreadInfo() == thread) {
    call();
    return;
  }
  hx::threading::post2thread(thread, SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(call)));
}

}  // namespace

CurrentResource::~CurrentResource() = default;

template <class M, class Success, class... Args>
void CurrentResource::act(hx::threading::LOGON_SESSION_ID session, const char* function, M method,
                          const Success& success, const Failure& failure, const Args&... args)
{
  const SmartPtr<WindowsSessionResource> resource = findResource(session, SYSTEM_RIGHTS_PREFERRED);
  if (!resource) {
    // Reported from the queue, so the caller has returned before it hears.
    hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
        hx::delegate::bind_w_args(boost::function<void()>([failure] {
          if (failure) failure(hx::sl_ConnectionClosed);
        }))));
    return;
  }
  resource->invoke(function, method, args..., success, failure);
}

void CurrentResource::reboot(hx::threading::LOGON_SESSION_ID session, const std::string& text, std::uint32_t number,
                             const Done& done, const Failure& failure)
{
  const unsigned int value = number;
  act(session, WindowsSessionResource::cReboot, &WindowsSessionResource::reboot, successForwarder(done), failure,
      text, value);
}

void CurrentResource::logoff(hx::threading::LOGON_SESSION_ID session, const Done& done, const Failure& failure)
{
  act(session, WindowsSessionResource::cLogoff, &WindowsSessionResource::logoff, successForwarder(done), failure);
}

void CurrentResource::ctrlAltDel(hx::threading::LOGON_SESSION_ID session, const Done& done, const Failure& failure)
{
  act(session, WindowsSessionResource::cCtrlAltDel, &WindowsSessionResource::ctrlAltDel, successForwarder(done),
      failure);
}

void CurrentResource::enableZUD_forConsole(hx::threading::LOGON_SESSION_ID session, const Done& done,
                                           const Failure& failure)
{
  act(session, WindowsSessionResource::cEnableZUD_forConsole, &WindowsSessionResource::enableZUD_forConsole,
      successForwarder(done), failure);
}

void CurrentResource::enableZUD_afterReboot(hx::threading::LOGON_SESSION_ID session, const Done& done,
                                            const Failure& failure)
{
  act(session, WindowsSessionResource::cEnableZUD_afterReboot, &WindowsSessionResource::enableZUD_afterReboot,
      successForwarder(done), failure);
}

void CurrentResource::runAsDetached(const ExecutableOptions& options, std::uint32_t waitMs, const Done& done,
                                    const Failure& failure)
{
  const unsigned int wait = waitMs;
  // The forwarder takes no value, so the process id "runAs" answers is
  // not decoded.
  act(options.logonSessionId, WindowsSessionResource::cRunAs, &WindowsSessionResource::runAs,
      successForwarder(done), failure, options, wait);
}

void CurrentResource::runAsAttached(const ExecutableOptionsEx& options, const AttachOptions& attach,
                                    const PsStarted& started, const Failure& failure)
{
  act(options.logonSessionId, WindowsSessionResource::cRunAsAttached, &WindowsSessionResource::runAsAttached,
      psCreatedForwarder(started), failure, options, attach);
}

CurrentResource::Done CurrentResource::successForwarder(const Done& done) const
{
  const SmartPtr<hx::threading::ThreadInfo> thread = getThreadInfo();
  return [thread, done] { runOn(thread, [done] { forewardSuccess(done); }); };
}

CurrentResource::PsStarted CurrentResource::psCreatedForwarder(const PsStarted& started) const
{
  const SmartPtr<hx::threading::ThreadInfo> thread = getThreadInfo();
  return [thread, started](const std::string& uid) {
    runOn(thread, [started, uid] { forewardPsCreated(started, uid); });
  };
}

void CurrentResource::forewardSuccess(const Done& done)
{
  if (done) done();
}

void CurrentResource::forewardPsCreated(const PsStarted& started, const std::string& uid)
{
  if (started) started(uid);
}

sl::Url CurrentResource::selectNearestUrl(const LocalAndServerUrl& pair) const
{
  return resourcesAreLocal() ? pair.local() : pair.remote();
}

sl::Url CurrentResource::nearest(hx::threading::LOGON_SESSION_ID session, ResourceRights rights,
                                 LocalAndServerUrl (WindowsSessionResource::*address)() const) const
{
  const SmartPtr<WindowsSessionResource> resource = findResource(session, rights);
  if (!resource) return sl::Url();
  return selectNearestUrl(((*resource).*address)());
}

sl::Url CurrentResource::findSystemClipboardUrl(hx::threading::LOGON_SESSION_ID session) const
{
  return nearest(session, USER_RIGHTS_ONLY, &WindowsSessionResource::systemClipboardUrl);
}

sl::Url CurrentResource::findPointerMouseUrl(hx::threading::LOGON_SESSION_ID session) const
{
  return nearest(session, USER_RIGHTS_ONLY, &WindowsSessionResource::pointerMouseUrl);
}

sl::Url CurrentResource::findAppSharingUrl(hx::threading::LOGON_SESSION_ID session) const
{
  return nearest(session, SYSTEM_RIGHTS_PREFERRED, &WindowsSessionResource::appSharingUrl);
}

sl::Url CurrentResource::findRemoteControlUrl(hx::threading::LOGON_SESSION_ID session) const
{
  return nearest(session, SYSTEM_RIGHTS_PREFERRED, &WindowsSessionResource::remoteControlUrl);
}

Url_w_SSH_Auth CurrentResource::findSftpServerUrl(hx::threading::LOGON_SESSION_ID session) const
{
  const SmartPtr<WindowsSessionResource> resource = findResource(session, USER_RIGHTS_PREFERRED);
  return resource ? resource->sftpServerUrl() : Url_w_SSH_Auth();
}

}  // namespace application::dm
