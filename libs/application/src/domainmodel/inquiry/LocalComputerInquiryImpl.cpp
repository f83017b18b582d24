#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"

#include "delegate/bind_w_args.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/ComputerInquiries.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/user/ConsoleUser.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/OnOwnThread.h"
#include "domainmodel/user/UserFittingStrategy.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "service/ServiceRepository.h"

#include <set>

namespace application::dm {

LocalComputerInquiryImpl::LocalComputerInquiryImpl() = default;

LocalComputerInquiryImpl::~LocalComputerInquiryImpl()
{
  mTimer.stopTimer();
  disconnect_all();
}

void LocalComputerInquiryImpl::onCreationDone()
{
  LocalComputerInquiry::onCreationDone();
  if (mLocalComputer) {
    // Each subscription announces the local computer's state once, so both
    // handlers run at once.
    mLocalComputer->onChangesNotify(this, &LocalComputerInquiryImpl::onComputerChanged);
    mLocalComputer->onChangesNotify(this, &LocalComputerInquiryImpl::onComputerInquiriesChanged);
  }
  mTimer.start(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                   this, &LocalComputerInquiryImpl::onTimer, getThreadInfo(), nullptr)),
               cTickMs, "LocalComputerInquiryImpl::onCreationDone", hx::time::LayerTimer::QUEUE_NORMAL);
}

void LocalComputerInquiryImpl::onShutdownBegin()
{
  LocalComputerInquiry::onShutdownBegin();
  mShutdown = true;
  mTimer.stopTimer();
  disconnect_all();
}

bool LocalComputerInquiryImpl::withinActiveInquiry() const
{
  return mCurrentInquiry && !mCurrentInquiry->isFinished() && !mCurrentInquiry->isErased();
}

void LocalComputerInquiryImpl::notifyChange()
{
  tryRenewAttendance();
  LocalComputerInquiry::notifyChange();
}

::service::OS_AbstractionService* LocalComputerInquiryImpl::osApi() const
{
  ::service::ServiceRepository* services = serviceRepository();
  return services ? services->instance<::service::OS_AbstractionService>().get() : nullptr;
}

// ---- following the computer and its list ----------------------------------------

void LocalComputerInquiryImpl::onComputerChanged()
{
  if (mShutdown || !mLocalComputer) return;
  const SmartPtr<Computer> computer = mLocalComputer->computer();
  service::DO_Repository* facade = repository();
  if (!computer || !facade) return;
  facade->findComputerInquiriesByComputer(
      computer, bindExchangeAndSubscribeDO(&mComputerInquiries, this, &LocalComputerInquiryImpl::onComputerInquiriesChanged),
      bindClearAndUnsubscribeDO(&mComputerInquiries, this, &LocalComputerInquiryImpl::onComputerInquiriesChanged));
}

void LocalComputerInquiryImpl::onComputerInquiriesChanged()
{
  checkInquiryMembership();
  tryRenewAttendance();
}

void LocalComputerInquiryImpl::onTimer()
{
  if (mShutdown) return;
  checkInquiryMembership();
  tryRenewAttendance();
}

void LocalComputerInquiryImpl::checkInquiryMembership()
{
  service::DO_Repository* facade = repository();
  if (mShutdown || !mComputerInquiries || !facade) return;
  const IdentitiesBase<Identity> listed = mComputerInquiries->inquiryTreatments();
  const SmartPtr<LocalComputerInquiryImpl> self(this);
  facade->findOnServer(std::deque<Identity>(listed.begin(), listed.end()),
                       onOwnThread<SmartPtr<ObjectList>>(this, [self, listed](const SmartPtr<ObjectList>& found) {
                         self->onComputerInquiriesFound(found, listed);
                       }));
}

void LocalComputerInquiryImpl::onComputerInquiriesFound(const SmartPtr<ObjectList>& found,
                                                        const IdentitiesBase<Identity>& listed)
{
  if (mShutdown) return;
  removeOrphanedEntries(found, listed);
  selectOwnInquiry(found);
}

void LocalComputerInquiryImpl::removeOrphanedEntries(const SmartPtr<ObjectList>& found,
                                                     const IdentitiesBase<Identity>& listed)
{
  service::DO_Repository* facade = repository();
  if (!mComputerInquiries || !facade) return;
  // Offline the search finds nothing: no entry counts as an orphan then.
  if (!mComputerInquiries->isConnectedToServer() || !facade->isConnectedToServer()) return;
  std::set<std::string> orphans(listed.begin(), listed.end());
  if (found)
    for (const SmartPtr<DomainObject>& object : *found)
      if (const auto* inquiry = dynamic_cast<const Inquiry*>(object.get()))
        if (inquiry->isAliveOnServer()) orphans.erase(inquiry->getIdentity());
  const SmartPtr<ComputerInquiries> list = mComputerInquiries;
  for (const std::string& orphan : orphans) list->eraseFromList(InquiryIdentity(orphan));
}

// ---- selection ------------------------------------------------------------------

SmartPtr<User> LocalComputerInquiryImpl::mySelfWithinInquiry(const SmartPtr<Inquiry>& inquiry) const
{
  if (!inquiry || !inquiry->isOpen()) return SmartPtr<User>();
  if (::service::OS_AbstractionService* os = osApi()) {
    if (os->systemRightsAreActive() &&
        (os->activeDesktopsOf(os->currentProcessWindowsSessionId()) & cHiddenDesktopBit) != 0)
      return SmartPtr<User>();
  }
  if (!mLocalComputer) return SmartPtr<User>();
  const SmartPtr<User> loggedOn(mLocalComputer->loggedOnUserPtr().get());
  if (loggedOn && inquiry->isClientOfInquiry(loggedOn)) return loggedOn;
  const SmartPtr<User> console(mLocalComputer->consoleUserPtr().get());
  if (console && inquiry->isClientOfInquiry(console)) return console;
  return SmartPtr<User>();
}

void LocalComputerInquiryImpl::selectOwnInquiry(const SmartPtr<ObjectList>& found)
{
  std::vector<SmartPtr<Inquiry>> candidates;
  if (found)
    for (const SmartPtr<DomainObject>& object : *found) {
      const SmartPtr<Inquiry> inquiry(dynamic_cast<Inquiry*>(object.get()));
      if (inquiry && mySelfWithinInquiry(inquiry)) candidates.push_back(inquiry);
    }
  const SmartPtr<Inquiry> previous = mCurrentInquiry ? mCurrentInquiry->inquiry() : SmartPtr<Inquiry>();
  const bool stillInPrevious = bool(mySelfWithinInquiry(previous));
  SmartPtr<Inquiry> selected = stillInPrevious ? previous : SmartPtr<Inquiry>();
  for (const SmartPtr<Inquiry>& candidate : candidates) {
    if (!selected) {
      selected = candidate;
      continue;
    }
    const auto mine = selected->findDescription(mySelfWithinInquiry(selected));
    const auto theirs = candidate->findDescription(mySelfWithinInquiry(candidate));
    if (!mine)
      selected = candidate;
    else if (mine->strategy() != Follow_Console && theirs && theirs->strategy() == Follow_Console)
      selected = candidate;
  }
  if (stillInPrevious && selected->getIdentity() != previous->getIdentity() && mLocalComputer) {
    const SmartPtr<User> loggedOn(mLocalComputer->loggedOnUserPtr().get());
    previous->hasToLeaveBecauseOfConsole(loggedOn, Inquiry::Done(), Inquiry::Failure());
  }
  if (!selected) {
    clearAndUnsubscribeDO(&mCurrentInquiry, this, &LocalComputerInquiryImpl::notifyChange);
    clearAndUnsubscribeDO(&mMyself, this, &LocalComputerInquiryImpl::notifyChange);
    return;
  }
  const SmartPtr<User> participant = mySelfWithinInquiry(selected);
  if (previous && selected->getIdentity() == previous->getIdentity()) {
    // The inquiry stays, but another local user may now be the one taking
    // part (the participant left, the other user is still a client): keep
    // naming, and renewing, a user who is no longer a client would be
    // wrong. The read model stays as it is.
    if (participant.get() != mMyself.get()) subscribeInquiry(selected, participant);
    return;
  }
  subscribeInquiry(selected, participant);
}

void LocalComputerInquiryImpl::subscribeInquiry(const SmartPtr<Inquiry>& inquiry, const SmartPtr<User>& user)
{
  exchangeAndSubscribeDO(user, &mMyself, this, &LocalComputerInquiryImpl::checkInquiryMembership);
  if (!inquiry) return;
  const std::string identity = inquiry->getIdentity();
  if (mCurrentInquiry && std::string(mCurrentInquiry->identity()) == identity) return;
  if (mPendingModel == identity) return;
  service::DO_Repository* facade = repository();
  if (!facade) return;
  mPendingModel = identity;
  const SmartPtr<LocalComputerInquiryImpl> self(this);
  facade->createInquiryRdModelProjection(
      InquiryIdentity(identity),
      onOwnThread<SmartPtr<InquiryRdModelProjection>>(
          this,
          [self, identity](const SmartPtr<InquiryRdModelProjection>& model) {
            if (self->mPendingModel == identity) self->mPendingModel.clear();
            exchangeAndSubscribeDO(model, &self->mCurrentInquiry, self.get(), &LocalComputerInquiryImpl::notifyChange);
          }),
      onOwnThread<hx::ErrorID>(this, [self, identity](hx::ErrorID) {
        if (self->mPendingModel == identity) self->mPendingModel.clear();
        clearAndUnsubscribeDO(&self->mCurrentInquiry, self.get(), &LocalComputerInquiryImpl::notifyChange);
      }));
}

// ---- keeping the attendance alive -------------------------------------------------

void LocalComputerInquiryImpl::tryRenewAttendance()
{
  if (mShutdown || !mCurrentInquiry || !mMyself) return;
  const SmartPtr<Inquiry> inquiry = mCurrentInquiry->inquiry();
  if (!inquiry) return;
  const auto entry = inquiry->findDescription(mMyself);
  if (!entry) return;
  if (entry->isAvailable() && std::string(entry->userIdentity()) == mMyself->getAddr()) return;
  inquiry->renewAttendance(mMyself, Inquiry::Done(), Inquiry::Failure());
}

}  // namespace application::dm
