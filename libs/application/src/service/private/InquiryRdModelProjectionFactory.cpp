#include "service/private/InquiryRdModelProjectionFactory.h"

#include "domainmodel/SyncDO_Callbacks.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionArchive.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/Supporter.h"
#include "service/DO_Repository.h"
#include "delegate/bind_w_args.h"
#include "threading/Post.h"

namespace application::service {

namespace {

// The object as a T; an object of another class leaves `slot` empty and
// notes sl_WrongType.
template <class T>
void takeAs(const SmartPtr<dm::DomainObject>& object, SmartPtr<T>& slot, hx::ErrorID& wrongType)
{
  slot = SmartPtr<T>(dynamic_cast<T*>(object.get()));
  if (object && !slot) hx::merge(&wrongType, hx::sl_WrongType);
}

dm::Identity rdModelIdentity(const std::string& inquiry)
{
  return dm::Identity::create<dm::InquiryRdModelProjection>(dm::Identity(inquiry).name());
}

}  // namespace

SmartPtr<InquiryRdModelProjectionFactory> InquiryRdModelProjectionFactory::create(DO_Repository* repository)
{
  return SmartPtr<InquiryRdModelProjectionFactory>(new InquiryRdModelProjectionFactory(repository));
}

void InquiryRdModelProjectionFactory::create(const dm::InquiryIdentity& inquiry, const Success& success,
                                             const Failure& failure)
{
  begin(success, failure);
  objects()->findOnServer(dm::Identity(inquiry),
                          bindStep<void(const SmartPtr<dm::DomainObject>&)>(&InquiryRdModelProjectionFactory::onInquiryFound),
                          bindStep<void(hx::ErrorID)>(&InquiryRdModelProjectionFactory::onFailure));
}

void InquiryRdModelProjectionFactory::create(const SmartPtr<dm::Inquiry>& inquiry, const Success& success,
                                             const Failure& failure)
{
  if (!inquiry) return refuse(failure, hx::hx_WrongParameter);
  begin(success, failure);
  mInquiry = inquiry;
  fillInquiry();
}

void InquiryRdModelProjectionFactory::create(const SmartPtr<dm::InquiryArchived>& archived, const Success& success,
                                             const Failure& failure)
{
  begin(success, failure);
  const std::string name = rdModelIdentity(archived ? archived->identity() : std::string());
  const SmartPtr<dm::InquiryRdModelProjectionArchive> model =
      objects()->createLocal_w_Name<dm::InquiryRdModelProjectionArchive>(name, archived);
  const SmartPtr<dm::DomainObject> made(model.get());
  // Reported from the queue, after the call has returned; the job itself
  // ends here.
  if (const Success report = successCallback()) {
    hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
        hx::delegate::bind_w_args(boost::function<void()>([report, made] { report(made); }))));
  }
  finish();
}

void InquiryRdModelProjectionFactory::onInquiryFound(const SmartPtr<dm::DomainObject>& object)
{
  takeAs(object, mInquiry, mWrongType);
  if (!mInquiry) return onFailure(mWrongType != hx::NoError ? mWrongType : hx::sl_WrongType);
  fillInquiry();
}

void InquiryRdModelProjectionFactory::fillInquiry()
{
  using Self = InquiryRdModelProjectionFactory;
  using Found = void(const SmartPtr<dm::DomainObject>&);
  const SmartPtr<dm::SyncDO_Callbacks> all =
      collect<Self, dm::SyncDO_Callbacks>(&Self::onAllObjsFound, &Self::onFailure);
  DO_Repository* facade = objects();
  facade->findChat(dm::Identity(mInquiry->chatIdentity()), all->bindSuccess(bindStep<Found>(&Self::setChat)),
                   all->bindError());
  facade->findChat(dm::Identity(mInquiry->historyIdentity()), all->bindSuccess(bindStep<Found>(&Self::setHistory)),
                   all->bindError());
  facade->findChat(dm::Identity(mInquiry->notesIdentity()), all->bindSuccess(bindStep<Found>(&Self::setSupportNotes)),
                   all->bindError());
  if (mInquiry->isAssigned())
    facade->findDistributed(mInquiry->assignedSupporter()->userIdentity(),
                            all->bindSuccess(bindStep<Found>(&Self::setSupporter)), all->bindError());
  if (!mInquiry->assignedClient().empty())
    facade->findDistributed(mInquiry->assignedClient(), all->bindSuccess(bindStep<Found>(&Self::setClient)),
                            all->bindWarning("the inquiry's client"));
  if (!mInquiry->assignedSession().empty()) {
    const DO_Repository::Success session = all->bindSuccess(bindStep<Found>(&Self::setSession));
    facade->findSessionByInquiry(
        mInquiry, [session](const SmartPtr<dm::Session>& found) { session(SmartPtr<dm::DomainObject>(found.get())); },
        all->bindError());
  }
  if (!mInquiry->descriptionIdentity().empty())
    facade->findOnServer(dm::Identity(mInquiry->descriptionIdentity()),
                         all->bindSuccess(bindStep<Found>(&Self::setDescription)), all->bindError());
}

void InquiryRdModelProjectionFactory::setChat(const SmartPtr<dm::DomainObject>& object)
{
  takeAs(object, mChat, mWrongType);
}

void InquiryRdModelProjectionFactory::setHistory(const SmartPtr<dm::DomainObject>& object)
{
  takeAs(object, mHistory, mWrongType);
}

void InquiryRdModelProjectionFactory::setSupportNotes(const SmartPtr<dm::DomainObject>& object)
{
  takeAs(object, mSupportNotes, mWrongType);
}

void InquiryRdModelProjectionFactory::setSupporter(const SmartPtr<dm::DomainObject>& object)
{
  takeAs(object, mSupporter, mWrongType);
}

void InquiryRdModelProjectionFactory::setClient(const SmartPtr<dm::DomainObject>& object)
{
  // Another class than a logged-on user counts as no client, as a failed
  // find does.
  mClient = SmartPtr<dm::LoggedOnUser>(dynamic_cast<dm::LoggedOnUser*>(object.get()));
}

void InquiryRdModelProjectionFactory::setSession(const SmartPtr<dm::DomainObject>& object)
{
  takeAs(object, mSession, mWrongType);
}

void InquiryRdModelProjectionFactory::setDescription(const SmartPtr<dm::DomainObject>& object)
{
  takeAs(object, mDescription, mWrongType);
}

void InquiryRdModelProjectionFactory::onAllObjsFound()
{
  if (mWrongType != hx::NoError) return onFailure(mWrongType);
  const dm::Identity identity = rdModelIdentity(mInquiry->getIdentity());
  LocalDO_Repository* local = objects()->localRepo();
  SmartPtr<dm::DomainObject> model;
  const SmartPtr<dm::InquiryRdModelProjection> cached =
      dm::checkedCast<dm::InquiryRdModelProjection>(local->find(identity));
  if (cached && cached->inquiry() == mInquiry) {
    model = SmartPtr<dm::DomainObject>(cached.get());
  } else {
    const SmartPtr<dm::InquiryRdModelProjectionActive> made =
        objects()->createLocal_w_Name<dm::InquiryRdModelProjectionActive>(
            identity, mInquiry, dm::InquiryRdModelProjectionActive::ChatPair(mChat, mHistory), mClient, mSupporter,
            mSession, mDescription, mSupportNotes);
    model = SmartPtr<dm::DomainObject>(made.get());
    if (model) local->add(model);
  }
  release();
  if (!model) return fail(hx::sl_WrongType);
  succeed(model);
}

void InquiryRdModelProjectionFactory::onFailure(hx::ErrorID error)
{
  release();
  fail(error);
}

void InquiryRdModelProjectionFactory::release()
{
  mInquiry.reset();
  mChat.reset();
  mHistory.reset();
  mSupportNotes.reset();
  mSupporter.reset();
  mClient.reset();
  mSession.reset();
  mDescription.reset();
}

}  // namespace application::service
