#include "domainmodel/computer/impl/RemoteAccessToShowingUser.h"

#include "delegate/ReceiverWatch.h"
#include "domainmodel/DomainObjectCast.h"
#include "domainmodel/computer/CurrentResource.h"
#include "domainmodel/computer/WindowsSessionResource.h"
#include "domainmodel/computer/impl/ComputerResources.h"
#include "domainmodel/computer/impl/SupporterResources.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/LastingUserDescription.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"
#include "remoteAccess/IRemoteAccessEndpoint.h"
#include "remoteAccess/RemoteAccessClientService.h"
#include "remoteAccess/RemoteAccessEndpoint.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include <memory>

namespace application::dm {

RemoteAccessToShowingUser::RemoteAccessToShowingUser() = default;

RemoteAccessToShowingUser::~RemoteAccessToShowingUser() { disconnect_all(); }

void RemoteAccessToShowingUser::set(const SmartPtr<Session>& session) { mSession = session; }
void RemoteAccessToShowingUser::set(const SmartPtr<User>& ownUser) { mOwnUser = ownUser; }

void RemoteAccessToShowingUser::onCreationDone()
{
  RemoteAccess::onCreationDone();
  if (::service::ServiceRepository* services = serviceRepository()) {
    if (const auto client = services->instance<::service::RemoteAccessClientService>()) {
      const boost::shared_ptr<::service::RemoteAccessEndpoint> facade = client->createRemoteAccessEndpoint();
      if (facade) facade->onCreationDone();
      mEndpoint = facade;
    }
  }
  if (mSession) mSession->onChangesNotify(this, &RemoteAccessToShowingUser::onSessionContentChanged);
  onChangesNotify(this, &RemoteAccessToShowingUser::onPresenterWindowsResourceChanged);
}

void RemoteAccessToShowingUser::onShutdownBegin()
{
  disconnect_all();
  RemoteAccess::onShutdownBegin();
}

void RemoteAccessToShowingUser::notifyChange() { RemoteAccess::notifyChange(); }

// ---- following the session --------------------------------------------------------

void RemoteAccessToShowingUser::updateActiveUsers()
{
  service::DO_Repository* facade = repository();
  if (facade && myselfInSession() && mSession->isOpenAndInSync()) {
    const UserIdentity presenter = mSession->currentPresentingParticipantIdentity();
    facade->findUser(presenter, bindSetDO(&mPresenter, this, &RemoteAccessToShowingUser::onShowingUsersIdentityChanged),
                     bindClearDO(&mPresenter, this, &RemoteAccessToShowingUser::onShowingUsersIdentityChanged));
    facade->findUser(presenter,
                     bindExchangeAndSubscribeDO(&mSubscribedPresenter, this, &RemoteAccessToShowingUser::notifyChange),
                     bindClearAndUnsubscribeDO(&mSubscribedPresenter, this, &RemoteAccessToShowingUser::notifyChange));
    facade->findUser(mSession->currentControlingParticipantIdentity(),
                     bindSetDO(&mControler, this, &RemoteAccessToShowingUser::notifyChange),
                     bindClearDO(&mControler, this, &RemoteAccessToShowingUser::notifyChange));
    return;
  }
  clearAndUnsubscribeAllUser();
  clearAndUnsubscribeAllResources();
}

void RemoteAccessToShowingUser::onShowingUsersIdentityChanged()
{
  if (!hasCurrentPresenterReallyChanged()) return;
  mResourcePresenter = mPresenter;
  if (!mPresenter) return clearAndUnsubscribeAllResources();
  // The local participant shows his own screen; nobody here watches it.
  if (iAmShower() && !iAmSupporter()) return clearAndUnsubscribeAllResources();
  service::DO_Repository* facade = repository();
  // An answer for a presenter who has given way since is dropped: a view
  // arriving after the new presenter's would show the former one's screen.
  const SmartPtr<User> requested = mPresenter;
  const auto bind =
      bindExchangeAndSubscribeDO(&mPresenterResource, this, &RemoteAccessToShowingUser::notifyChange);
  const auto clear =
      bindClearAndUnsubscribeDO(&mPresenterResource, this, &RemoteAccessToShowingUser::notifyChange);
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(
      static_cast<hx::delegate::CallBack*>(this), this);
  const auto stillFor = [watch, this, requested]() {
    return watch->isLive() && mResourcePresenter.get() == requested.get();
  };
  const ComputerResources::Created made = [bind, stillFor](const SmartPtr<DomainObject>& view) {
    if (stillFor()) bind(checkedCast<CurrentResource>(view));
  };
  const Failure failed = [clear, stillFor](hx::ErrorID error) {
    if (stillFor()) clear(error);
  };
  if (!mPresenter->isSupporter())
    ComputerResources::createByUser(mPresenter, facade, made, failed);
  else
    SupporterResources::createBySupporter(SmartPtr<Supporter>(dynamic_cast<Supporter*>(mPresenter.get())), mOwnUser,
                                          facade, made, failed);
}

void RemoteAccessToShowingUser::onPresenterWindowsResourceChanged()
{
  if (!mEndpoint) return;
  if (anyResourceIsAvailable() && presenterIsAvailable()) mEndpoint->connectAppsharing(appSharingUrl(), remoteControlUrl());
  if (resourceAndUserAreValid() && resourceWithUserRightsIsAvailable() && presenterIsAvailable()) {
    mEndpoint->connectClipboard(systemClipboardUrl());
    mEndpoint->connectPointerMouse(pointerMouseUrl());
  }
  if (!(anyResourceIsAvailable() && presenterIsAvailable())) mEndpoint->disconnectAll();
}

void RemoteAccessToShowingUser::clearAndUnsubscribeAllUser()
{
  clearDO(&mPresenter, this, &RemoteAccessToShowingUser::notifyChange);
  clearDO(&mControler, this, &RemoteAccessToShowingUser::notifyChange);
  clearAndUnsubscribeDO(&mSubscribedPresenter, this, &RemoteAccessToShowingUser::notifyChange);
  mResourcePresenter.reset();
}

void RemoteAccessToShowingUser::clearAndUnsubscribeAllResources()
{
  clearAndUnsubscribeDO(&mPresenterResource, this, &RemoteAccessToShowingUser::notifyChange);
}

void RemoteAccessToShowingUser::clearAndUnsubscribeComputerWideResources(hx::ErrorID)
{
  clearAndUnsubscribeAllResources();
}

// ---- queries -----------------------------------------------------------------------

std::string RemoteAccessToShowingUser::info() const
{
  if (presenterIsAvailable()) return mPresenter->displayName();
  return mSession ? mSession->sessionNameIdentity().name() : std::string();
}

std::string RemoteAccessToShowingUser::session() const { return mSession ? mSession->getAddr() : std::string(); }

bool RemoteAccessToShowingUser::iAmShower() const { return presenterIsAvailable() && mPresenter->isSameUser(mOwnUser); }

bool RemoteAccessToShowingUser::iAmControler() const
{
  return presenterIsAvailable() && mControler && mControler->isMyself();
}

SmartPtr<LastingUserDescription> RemoteAccessToShowingUser::currentPresenter() const
{
  return myselfInSession() ? mSession->currentPresentingParticipant() : SmartPtr<LastingUserDescription>();
}

LifeSignOfUser RemoteAccessToShowingUser::lifeSignOfCurrentPresenter() const
{
  if (mPresenter) return mPresenter->lifeSign();
  if (mSubscribedPresenter) return mSubscribedPresenter->lifeSign();
  return ValueMissing;
}

bool RemoteAccessToShowingUser::presenterHasAccessToSecureScreen() const
{
  return resourceWithSystemRightsIsAvailable();
}

bool RemoteAccessToShowingUser::myselfInSession() const
{
  return mSession && mOwnUser && mSession->isInSession(UserIdentity(mOwnUser->getAddr()));
}

bool RemoteAccessToShowingUser::iAmSupporter() const { return mOwnUser && mOwnUser->isSupporter(); }

bool RemoteAccessToShowingUser::currentPresenterIsSupporter() const { return mPresenter && mPresenter->isSupporter(); }

SmartPtr<LastingUserDescription> RemoteAccessToShowingUser::currentControler() const
{
  return myselfInSession() ? mSession->currentControlingParticipant() : SmartPtr<LastingUserDescription>();
}

hx::threading::LOGON_SESSION_ID RemoteAccessToShowingUser::windowsSessionId() const
{
  return static_cast<hx::threading::LOGON_SESSION_ID>(mPresenter->windowsSessionId());
}

bool RemoteAccessToShowingUser::resourceAndUserAreValid() const { return mPresenterResource && mPresenter; }

SmartPtr<WindowsSessionResource> RemoteAccessToShowingUser::resourceWithSystemRights() const
{
  if (!resourceAndUserAreValid()) return SmartPtr<WindowsSessionResource>();
  return mPresenterResource->findResource(windowsSessionId(), CurrentResource::SYSTEM_RIGHTS_ONLY);
}

SmartPtr<WindowsSessionResource> RemoteAccessToShowingUser::resourceWithUserRights() const
{
  if (!resourceAndUserAreValid()) return SmartPtr<WindowsSessionResource>();
  return mPresenterResource->findResource(windowsSessionId(), CurrentResource::USER_RIGHTS_ONLY);
}

bool RemoteAccessToShowingUser::resourceWithSystemRightsIsAvailable() const
{
  return static_cast<bool>(resourceWithSystemRights());
}

bool RemoteAccessToShowingUser::resourceWithUserRightsIsAvailable() const
{
  return static_cast<bool>(resourceWithUserRights());
}

bool RemoteAccessToShowingUser::anyResourceIsAvailable() const
{
  return resourceWithSystemRightsIsAvailable() || resourceWithUserRightsIsAvailable();
}

sl::Url RemoteAccessToShowingUser::appSharingUrl() const
{
  return resourceAndUserAreValid() ? mPresenterResource->findAppSharingUrl(windowsSessionId()) : sl::Url();
}

sl::Url RemoteAccessToShowingUser::remoteControlUrl() const
{
  return resourceAndUserAreValid() ? mPresenterResource->findRemoteControlUrl(windowsSessionId()) : sl::Url();
}

sl::Url RemoteAccessToShowingUser::systemClipboardUrl() const
{
  return resourceAndUserAreValid() ? mPresenterResource->findSystemClipboardUrl(windowsSessionId()) : sl::Url();
}

sl::Url RemoteAccessToShowingUser::pointerMouseUrl() const
{
  return resourceAndUserAreValid() ? mPresenterResource->findPointerMouseUrl(windowsSessionId()) : sl::Url();
}

Url_w_SSH_Auth RemoteAccessToShowingUser::sftpServerUrl() const
{
  return resourceAndUserAreValid() ? mPresenterResource->findSftpServerUrl(windowsSessionId()) : Url_w_SSH_Auth();
}

bool RemoteAccessToShowingUser::hasCurrentPresenterReallyChanged() const
{
  return mResourcePresenter.get() != mPresenter.get();
}

// ---- session actions ----------------------------------------------------------------

template <class Action>
void RemoteAccessToShowingUser::onPresenter(const Failure& failure, const Action& action)
{
  if (!resourceAndUserAreValid()) return postConnectionClosed(failure);
  action(*mPresenterResource, windowsSessionId());
}

void RemoteAccessToShowingUser::reboot(const std::string& text, unsigned int number, const Done& done,
                                       const Failure& failure)
{
  onPresenter(failure, [&](CurrentResource& view, hx::threading::LOGON_SESSION_ID on) {
    view.reboot(on, text, number, done, failure);
  });
}

void RemoteAccessToShowingUser::logoff(const Done& done, const Failure& failure)
{
  onPresenter(failure, [&](CurrentResource& view, hx::threading::LOGON_SESSION_ID on) { view.logoff(on, done, failure); });
}

void RemoteAccessToShowingUser::ctrlAltDel(const Done& done, const Failure& failure)
{
  onPresenter(failure,
              [&](CurrentResource& view, hx::threading::LOGON_SESSION_ID on) { view.ctrlAltDel(on, done, failure); });
}

void RemoteAccessToShowingUser::enableZUD_forConsole(const Done& done, const Failure& failure)
{
  onPresenter(failure, [&](CurrentResource& view, hx::threading::LOGON_SESSION_ID on) {
    view.enableZUD_forConsole(on, done, failure);
  });
}

void RemoteAccessToShowingUser::enableZUD_afterReboot(const Done& done, const Failure& failure)
{
  onPresenter(failure, [&](CurrentResource& view, hx::threading::LOGON_SESSION_ID on) {
    view.enableZUD_afterReboot(on, done, failure);
  });
}

}  // namespace application::dm
