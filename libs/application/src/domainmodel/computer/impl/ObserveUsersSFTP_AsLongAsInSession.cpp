#include "domainmodel/computer/impl/ObserveUsersSFTP_AsLongAsInSession.h"

#include "domainmodel/DistributedDO_Base.h"
#include "domainmodel/computer/WindowsSessionResource.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/LastingUserDescription.h"
#include "service/DO_Repository.h"

namespace application::dm {

ObserveUsersSFTP_AsLongAsInSession::ObserveUsersSFTP_AsLongAsInSession() = default;

ObserveUsersSFTP_AsLongAsInSession::~ObserveUsersSFTP_AsLongAsInSession() { disconnect_all(); }

void ObserveUsersSFTP_AsLongAsInSession::onCreationDone()
{
  DomainObjectTraits<LocalObject>::onCreationDone();
  reevaluateResult();
}

void ObserveUsersSFTP_AsLongAsInSession::onShutdownBegin()
{
  DomainObjectTraits<LocalObject>::onShutdownBegin();
  disconnect_all();
}

void ObserveUsersSFTP_AsLongAsInSession::set(const SmartPtr<LastingUserDescription>& user)
{
  mUser = user;
  service::DO_Repository* facade = repository();
  if (!mUser || !facade) {
    clearAndUnsubscribeDO(&mResource, this, &ObserveUsersSFTP_AsLongAsInSession::reevaluateResult);
    return;
  }
  facade->findWindowsResourceOfUserIdentity(
      mUser->userIdentity(),
      bindExchangeAndSubscribeDO(&mResource, this, &ObserveUsersSFTP_AsLongAsInSession::reevaluateResult),
      bindClearAndUnsubscribeDO(&mResource, this, &ObserveUsersSFTP_AsLongAsInSession::reevaluateResult));
}

void ObserveUsersSFTP_AsLongAsInSession::set(const SmartPtr<Session>& session)
{
  if (mSession) mSession->changeSignal().disconnect(this);
  mSession = session;
  if (mSession) mSession->onChangesNotify(this, &ObserveUsersSFTP_AsLongAsInSession::reevaluateResult);
}

void ObserveUsersSFTP_AsLongAsInSession::reevaluateResult()
{
  const bool present = mSession && mUser && mSession->isInSession(mUser->userIdentity());
  Url_w_SSH_Auth offered;
  if (present && mResource && inSync(SmartPtr<DistributedDO_Base>(mResource.get()))) offered = mResource->sftpServerUrl();
  const bool changed = !static_cast<const sl::Url&>(mTarget).equals(static_cast<const sl::Url&>(offered));
  mTarget = offered;
  if (changed) notifyChange();
}

std::string ObserveUsersSFTP_AsLongAsInSession::loginNameOfUser() const
{
  return mResource ? mResource->currentLogonName() : std::string(cNoLogonName);
}

}  // namespace application::dm
