// The link of an inquiry to its session: "AssignedRemoteAccess" (expiring),
// "cHasRemoteAccessOpen" and "SessionArchive"; starting, assigning,
// finishing and erasing the session.
#include "domainmodel/inquiry/Inquiry.h"

#include "domainmodel/DO_Binder.h"
#include "domainmodel/inquiry/SessionArchive.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/Supporter.h"
#include "log/FullLog.h"
#include "presentation/AsJsonString.h"
#include "service/DO_Repository.h"

namespace application::dm {

namespace {
// The configuration handed to the session factory: a null one would be
// dereferenced by the session's set-up, so the defaults stand in for it.
Inquiry::ConfigurationPtr usable(const Inquiry::ConfigurationPtr& configuration, const std::string& inquiry)
{
  if (configuration) return configuration;
  HX_LOG(hx::LogWarning) << inquiry << ": a session started without a configuration gets the defaults";
  return RemoteAccessConfigurationValue::createWithDefaults();
}
}  // namespace

void Inquiry::startSession(const ConfigurationPtr& configuration, const SmartPtr<Supporter>& supporter,
                           const Done& success, const Failure& failure)
{
  service::DO_Repository* facade = repository();
  if (!facade) {
    if (failure) postReport([failure] { failure(hx::sl_ObjectIsFinishing); });
    return;
  }
  const SmartPtr<Inquiry> self(this);
  const service::DO_Repository::SessionFound created = [self, success](const SmartPtr<Session>& session) {
    self->postReport([self, session, success] { self->onSessionCreated(session, success); });
  };
  const Failure failed = [self, failure](hx::ErrorID error) {
    if (failure) self->postReport([failure, error] { failure(error); });
  };
  // A session started again keeps its name, lock code, chat and time, and
  // its own configuration instead of the one given.
  if (const SmartPtr<SessionArchive> archive = sessionArchive()) {
    facade->createSessionWithName(usable(archive->remoteAccessConfig(), getIdentity()), self,
                                  SessionNameIdentity(archive->sessionNameIdentity()), archive->sessionNameLockCode(),
                                  Identity(archive->sessionChatIdentity()), archive->sessionCreationTime(), supporter,
                                  created, failed);
    return;
  }
  facade->createSession(usable(configuration, getIdentity()), self, supporter, created, failed);
}

void Inquiry::onSessionCreated(const SmartPtr<Session>& session, const Done& success)
{
  assignSession(session);
  if (success) postReport(success);
}

void Inquiry::assignSession(const SmartPtr<Session>& session)
{
  if (!session) return;
  if (has(cAssignedRemoteAccessKey) && get(cAssignedRemoteAccessKey) == session->getAddr()) return;
  setExpiringKey(cAssignedRemoteAccessKey, SmartPtr<DistributedDO_Base>(session.get()));
  writeValue(cHasRemoteAccessOpenKey, true);
  setPersistantKey(cSessionArchiveKey, sl::asJsonString(*SessionArchive::create(*session)));
  writeLastModified();
}

void Inquiry::finishSession(const Done& success, const Failure& failure)
{
  service::DO_Repository* facade = repository();
  if (!facade) {
    if (failure) postReport([failure] { failure(hx::sl_ObjectIsFinishing); });
    return;
  }
  // The assignment may change before the answer: the erase compares with
  // the one of this call.
  const SessionIdentity assigned = assignedSession();
  const SmartPtr<Inquiry> self(this);
  facade->findSessionByInquiry(
      self,
      [self, success, failure](const SmartPtr<Session>& session) {
        self->postReport([self, session, success, failure] { self->onSessionFoundForClosing(session, success, failure); });
      },
      [self, assigned, success, failure](hx::ErrorID error) {
        self->postReport([self, error, assigned, success, failure] { self->eraseSession(error, assigned, success, failure); });
      });
}

void Inquiry::onSessionFoundForClosing(const SmartPtr<Session>& session, const Done& success, const Failure& failure)
{
  const SmartPtr<Inquiry> self(this);
  if (!session) {
    if (failure) postReport([failure] { failure(hx::sl_ObjectWasRemoved); });
    return;
  }
  // The session answers once it is closed and has erased itself from this
  // inquiry; its text result is dropped.
  session->invoke(
      "close", &Session::close,
      boost::function<void()>([self, success] {
        if (success) self->postReport(success);
      }),
      Failure([self, failure](hx::ErrorID error) {
        if (failure) self->postReport([failure, error] { failure(error); });
      }));
}

void Inquiry::eraseSession(hx::ErrorID, const SessionIdentity& session, const Done& success, const Failure& failure)
{
  if (get(cAssignedRemoteAccessKey) == std::string(session)) {
    eraseKey(cAssignedRemoteAccessKey);
    lastAssignedSessionTime(currentServerTime());
    eraseKey(cHasRemoteAccessOpenKey);
    eraseKey(cSessionArchiveKey);
    writeLastModified();
  }
  // A plain session's frame ends with it, whichever session ended.
  if (!reasonOfCreationIsAnSupportCase()) erase();
  service::DO_Repository* facade = repository();
  if (!facade) {
    if (failure) postReport([failure] { failure(hx::sl_ObjectIsFinishing); });
    return;
  }
  const SmartPtr<Inquiry> self(this);
  facade->destroySessionByIdentity(
      session,
      [self, success] {
        if (success) self->postReport(success);
      },
      DO_Binder::bindLogWarning(Identity(std::string(session)), "destroySessionByIdentity",
                                [self, failure](hx::ErrorID error) {
                                  if (failure) self->postReport([failure, error] { failure(error); });
                                }));
}

}  // namespace application::dm
