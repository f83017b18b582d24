#include "service/private/InquiryFactory.h"

#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/inquiry/InquiryClientInformation.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/values/UUID.h"
#include "log/FullLog.h"
#include "rpc/RpcService.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include <QCoreApplication>

namespace application::service {

namespace {

using Found = void(const SmartPtr<dm::DomainObject>&);
using ErrorStep = void(hx::ErrorID);

// The object as a T; an object of another class leaves the result empty
// and notes sl_WrongType.
template <class T>
SmartPtr<T> takeAs(const SmartPtr<dm::DomainObject>& object, hx::ErrorID& wrongType)
{
  SmartPtr<T> typed(dynamic_cast<T*>(object.get()));
  if (!typed) hx::merge(&wrongType, hx::sl_WrongType);
  return typed;
}

}  // namespace

SmartPtr<InquiryFactory> InquiryFactory::create(DO_Repository* repository)
{
  return SmartPtr<InquiryFactory>(new InquiryFactory(repository));
}

InquiryFactory::InquiryFactory(DO_Repository* repository) : FactoryLifeCycle(repository) {}

InquiryFactory::~InquiryFactory() = default;

bool InquiryFactory::enter(const Success& success, const Failure& failure)
{
  if (!objects()) {
    refuse(failure, hx::sl_ObjectIsFinishing);
    return false;
  }
  begin(success, failure);
  return true;
}

void InquiryFactory::createByClient(const dm::CompanyAccountNameIdentity& company,
                                    const SmartPtr<dm::LoggedOnUser>& user, const std::string& clientCompany,
                                    const std::string& clientName, const std::string& clientPhone,
                                    const std::string& text, const std::string& title, const Success& success,
                                    const Failure& failure)
{
  if (!enter(success, failure)) return;
  mReason = dm::ClientCreatedSupportCase;
  mCompletion = &InquiryFactory::onInquiryCreated;
  mCompany = company;
  mUser = user;
  mClientCompany = clientCompany;
  mClientName = clientName;
  mClientPhone = clientPhone;
  mText = text;
  mTitle = title;
  mIdentity = dm::Identity::create<dm::Inquiry>(dm::UUID());
  objects()->findInquiriesFromCompanyAccountNameIdentity(company, bindStep<Found>(&InquiryFactory::onListFound),
                                                        bindStep<ErrorStep>(&InquiryFactory::onFailure));
}

void InquiryFactory::createAndAddBySupporterWithSession(const SmartPtr<dm::Supporter>& supporter,
                                                        const ConfigurationPtr& configuration, const Success& success,
                                                        const Failure& failure)
{
  startBySupporter(supporter, dm::EmptySessionForRemoteAccess_Or_Presentation, configuration,
                   &InquiryFactory::onInquiryCreatedForWithRemoteAccess, success, failure);
}

void InquiryFactory::createAndAddBySupporterForRH_Access(const SmartPtr<dm::Supporter>& supporter,
                                                         const ConfigurationPtr& configuration,
                                                         const Success& success, const Failure& failure)
{
  startBySupporter(supporter, dm::SessionForRemoteHostAccess, configuration,
                   &InquiryFactory::onInquiryCreatedForWithRemoteAccess, success, failure);
}

void InquiryFactory::createAndAddBySupporterWoSession(const SmartPtr<dm::Supporter>& supporter,
                                                      const Success& success, const Failure& failure)
{
  startBySupporter(supporter, dm::SupporterCreatedSupportCase, ConfigurationPtr(), &InquiryFactory::onInquiryCreated,
                   success, failure);
}

void InquiryFactory::startBySupporter(const SmartPtr<dm::Supporter>& supporter, dm::ReasonOfInquiryCreation reason,
                                      const ConfigurationPtr& configuration, Completion completion,
                                      const Success& success, const Failure& failure)
{
  if (!enter(success, failure)) return;
  mReason = reason;
  mCompletion = completion;
  mSupporter = supporter;
  mConfiguration = configuration;
  mIdentity = dm::Identity::create<dm::Inquiry>(dm::UUID());
  objects()->findInquiriesFromSupporter(supporter, bindStep<Found>(&InquiryFactory::onListFound),
                                        bindStep<ErrorStep>(&InquiryFactory::onFailure));
}

void InquiryFactory::createAndAddFromInquiryArchive(const SmartPtr<dm::InquiryArchived>& archived,
                                                    const SmartPtr<dm::Inquiries>& list, const Success& success,
                                                    const Failure& failure)
{
  if (!archived) return refuse(failure, hx::hx_WrongParameter);
  if (!enter(success, failure)) return;
  mArchived = archived;
  mNumber = archived->inquiryId();
  internalStartCreation(list, SmartPtr<dm::Supporter>(), dm::Identity(archived->identity()),
                        &InquiryFactory::onInquiryRecreated);
}

void InquiryFactory::onListFound(const SmartPtr<dm::DomainObject>& list)
{
  const SmartPtr<dm::Inquiries> inquiries = takeAs<dm::Inquiries>(list, mWrongType);
  if (!inquiries) return onFailure(mWrongType);
  internalStartCreation(inquiries, mSupporter, dm::Identity(mIdentity), mCompletion);
}

void InquiryFactory::internalStartCreation(const SmartPtr<dm::Inquiries>& list,
                                           const SmartPtr<dm::Supporter>& supporter, const dm::Identity& inquiry,
                                           Completion completion)
{
  mIdentity = inquiry;
  mSupporter = supporter;
  mList = list;
  if (mSupporter) mCompany = mSupporter->companyAccountNameIdentity();
  if (mList && mNumber == cNoNumber) mNumber = mList->getInquiryID_AndRaiseIt();
  mCompletion = completion;
  using Self = InquiryFactory;
  DO_Repository* facade = objects();
  beginParts(&Self::onAllObjsFound, &Self::onFailure);
  facade->createChat(part(&Self::setChat), partFailed());
  facade->createChat(part(&Self::setHistory), partFailed());
  facade->createChat(part(&Self::setSupportNotes), partFailed());
  const Success description = part(&Self::setDescription);
  const Failure failed = partFailed();
  if (ServerDO_Repository* server = facade->serverDO_Repo())
    server->create(dm::Identity::create<dm::InquiryDescription>(dm::Identity(mIdentity).name()), std::string(),
                   description, failed);
  else
    failed(hx::sl_WrongState);
  partsAsked();
}

void InquiryFactory::setChat(const SmartPtr<dm::DomainObject>& chat) { mChat = takeAs<dm::Chat>(chat, mWrongType); }

void InquiryFactory::setHistory(const SmartPtr<dm::DomainObject>& chat)
{
  mHistory = takeAs<dm::Chat>(chat, mWrongType);
}

void InquiryFactory::setSupportNotes(const SmartPtr<dm::DomainObject>& chat)
{
  mSupportNotes = takeAs<dm::Chat>(chat, mWrongType);
}

void InquiryFactory::setDescription(const SmartPtr<dm::DomainObject>& description)
{
  mDescription = takeAs<dm::InquiryDescription>(description, mWrongType);
}

void InquiryFactory::onAllObjsFound()
{
  if (mWrongType != hx::NoError) return onFailure(mWrongType);
  ServerDO_Repository* server = objects()->serverDO_Repo();
  if (!server) return onFailure(hx::sl_WrongState);
  const std::string title = !mTitle.empty()
                                ? mTitle
                                : QCoreApplication::translate("QObject", cDefaultTitle).toUtf8().toStdString();
  const dm::Inquiry::ClientInformationPtr information = dm::Inquiry::InquiryClientInformation::createEmpty();
  const SmartPtr<dm::Supporter> supporter = mSupporter;
  const SmartPtr<dm::Chat> chat = mChat, history = mHistory, notes = mSupportNotes;
  const SmartPtr<dm::InquiryDescription> description = mDescription;
  const unsigned int number = mNumber;
  const dm::CompanyAccountNameIdentity company = mCompany;
  const dm::ReasonOfInquiryCreation reason = mReason;
  const ServerDO_Repository::Configure configure = [=](const SmartPtr<dm::ServerDO>& object) {
    const SmartPtr<dm::Inquiry> inquiry(dynamic_cast<dm::Inquiry*>(object.get()));
    if (!inquiry) return;
    if (supporter) inquiry->overtakeInquiryBySupporter(supporter);
    inquiry->chatIdentity(chat);
    inquiry->historyIdentity(history);
    inquiry->set(description);
    inquiry->set(number);
    inquiry->set(company);
    inquiry->changeReasonOfCreation(reason);
    inquiry->descriptionTitle(title);
    inquiry->clientInformation(information);
    inquiry->notesIdentity(notes);
  };
  server->create(dm::Identity(mIdentity), std::string(), configure, bindStep<Found>(&InquiryFactory::onInquiryStored),
                 bindStep<ErrorStep>(&InquiryFactory::onFailure));
}

void InquiryFactory::onInquiryStored(const SmartPtr<dm::DomainObject>& object)
{
  const SmartPtr<dm::Inquiry> inquiry = takeAs<dm::Inquiry>(object, mWrongType);
  if (!inquiry) return onFailure(mWrongType);
  (this->*mCompletion)(inquiry);
}

void InquiryFactory::onInquiryCreated(const SmartPtr<dm::Inquiry>& inquiry)
{
  hx::time::DateTime now;
  if (::service::ServiceRepository* registry = services())
    if (const SmartPtr<::service::RpcService> rpc = registry->instance<::service::RpcService>())
      now = rpc->currentServerTime();
  inquiry->creationTime(dm::DateTime(now));
  inquiry->setDescriptionValues(
      mDescription, mText,
      dm::Inquiry::InquiryClientInformation::create(mClientCompany, mClientName, mClientPhone, std::string()));
  if (mUser) {
    // Not awaited, so that the request is listed either way; a refusal
    // must still leave a trace, or the customer waits on a request he is
    // not part of without anyone knowing why.
    const std::string identity = inquiry->getIdentity();
    inquiry->attendVeryFirstTime(SmartPtr<dm::User>(mUser.get()), dm::Inquiry::Done(),
                                 [identity](hx::ErrorID error) {
                                   HX_LOG(hx::LogError) << "first attendance of " << identity << " failed: " << error;
                                 });
  }
  complete(inquiry);
}

void InquiryFactory::onInquiryCreatedForWithRemoteAccess(const SmartPtr<dm::Inquiry>& inquiry)
{
  inquiry->startSession(mConfiguration, mSupporter, bindStep<void()>(&InquiryFactory::onInquiryCreated, inquiry),
                        bindStep<ErrorStep>(&InquiryFactory::onFailure));
}

void InquiryFactory::onInquiryRecreated(const SmartPtr<dm::Inquiry>& inquiry)
{
  objects()->createInquiryRdModelProjection(
      inquiry,
      bindStep<void(const SmartPtr<dm::InquiryRdModelProjection>&)>(&InquiryFactory::onInquiryReadModelRecreated),
      bindStep<ErrorStep>(&InquiryFactory::onFailure));
}

void InquiryFactory::onInquiryReadModelRecreated(const SmartPtr<dm::InquiryRdModelProjection>& model)
{
  if (!model || !model->inquiry()) return onFailure(hx::sl_WrongType);
  mArchived->dearchive(model);
  complete(model->inquiry());
}

void InquiryFactory::complete(const SmartPtr<dm::Inquiry>& inquiry)
{
  if (mList) mList->addInquiryPersistant(inquiry);
  release();
  succeed(SmartPtr<dm::DomainObject>(inquiry.get()));
}

void InquiryFactory::onFailure(hx::ErrorID error)
{
  release();
  fail(error);
}

void InquiryFactory::release()
{
  mList.reset();
  mSupporter.reset();
  mUser.reset();
  mChat.reset();
  mHistory.reset();
  mSupportNotes.reset();
  mDescription.reset();
  mConfiguration.reset();
  mArchived.reset();
}

void InquiryFactory::destroy(const SmartPtr<dm::Inquiry>& inquiry, const Done& success, const Failure& failure)
{
  if (!objects() || !inquiry) return refuse(failure, objects() ? hx::hx_WrongParameter : hx::sl_ObjectIsFinishing);
  inquiry->unassignSupporter();
  const SmartPtr<hx::delegate::SyncCallbacks> all(new hx::delegate::SyncCallbacks(success, failure));
  DO_Repository* facade = objects();
  facade->destroySessionByIdentity(inquiry->assignedSession(), all->bindSuccess(), all->bindError());
  facade->destroyChatByIdentity(dm::Identity(inquiry->chatIdentity()), all->bindSuccess(), all->bindError());
  facade->destroyChatByIdentity(dm::Identity(inquiry->historyIdentity()), all->bindSuccess(), all->bindError());
  facade->destroyChatByIdentity(dm::Identity(inquiry->notesIdentity()), all->bindSuccess(), all->bindError());
  facade->removeServerDOs(std::deque<dm::Identity>{dm::Identity(inquiry->getIdentity())}, all->bindSuccess(),
                          all->bindError());
  facade->removeServerDOs(std::deque<dm::Identity>{dm::Identity(inquiry->descriptionIdentity())}, all->bindSuccess(),
                          all->bindError());
}

}  // namespace application::service
