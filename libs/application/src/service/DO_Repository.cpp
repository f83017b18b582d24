#include "service/DO_Repository.h"

#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/company/CompanyAccountName.h"
#include "domainmodel/company/CompanyAccountNameIdentity.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/PeriodicUpdater.h"
#include "domainmodel/inquiry/ComputerInquiries.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"
#include "domainmodel/user/UserIdentity.h"

#include "delegate/bind_w_args.h"
#include "domainmodel/inquiry/InquiryIdentity.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/product/ProductVersion.h"
#include "io/ModuleVersion.h"
#include "io/Path.h"
#include "rpc/RpcService.h"
#include "service/private/ChatFactory.h"
#include "service/private/CompanyAccountFactory.h"
#include "service/private/InquiryFactory.h"
#include "service/private/InquiryRdModelProjectionFactory.h"
#include "service/private/SessionFactory.h"
#include "service/PeriodicUpdaterFactory.h"
#include "service/ServiceRepository.h"
#include "threading/Post.h"

namespace application::service {

SmartPtr<dm::ProductVersion> DO_Repository::instanceOfProductVersion()
{
  if (const SmartPtr<dm::DomainObject> cached = mLocal->find(dm::ProductVersion::cTypeName))
    return dm::checkedCast<dm::ProductVersion>(cached);
  tirem::VersionInfo version;
  version.initMin(hx::io::getModuleVersion(hx::io::Path::mProcessPathWithName));
  const SmartPtr<dm::ProductVersion> made = mLocal->create<dm::ProductVersion>(version);
  if (made) mLocal->add(SmartPtr<dm::DomainObject>(made));
  return made;
}

SmartPtr<dm::PeriodicUpdater> DO_Repository::instanceOfPeriodicUpdater(
    const std::pair<tirem::VersionInfo, tirem::VersionInfo>& versions, tirem::COMPONENT_ROLE role)
{
  return mUpdaterFactory ? mUpdaterFactory->instance(versions, role) : SmartPtr<dm::PeriodicUpdater>();
}

SmartPtr<dm::PeriodicUpdater> DO_Repository::instanceOfPeriodicUpdaterWithCurrentProperties()
{
  return mUpdaterFactory ? mUpdaterFactory->instanceWithCurrentProperties() : SmartPtr<dm::PeriodicUpdater>();
}

DO_Repository* DO_Repository::createIsolated_Repository(::service::ServiceRepository* services)
{
  return new DO_Repository(services, ISOLATED_SETUP);
}

DO_Repository* DO_Repository::createConnected_Repository(::service::ServiceRepository* services)
{
  return new DO_Repository(services, CONNECTED_SETUP);
}

DO_Repository::DO_Repository(::service::ServiceRepository* services, SetupProperties setup)
{
  mLifesign.emplace();
  mServices = services;
  mLocal = std::make_unique<LocalDO_Repository>(this, services);
  if (setup != ISOLATED_SETUP) {
    mDistributed = std::make_unique<DistributedDO_Repository>(this, services);
    mServer = std::make_unique<ServerDO_Repository>(this, services);
    mUpdaterFactory = PeriodicUpdaterFactory::make(this);
  }
  mConstructed = true;
}

DO_Repository::~DO_Repository()
{
  mFinishing = true;
  shutdownEvent();
  disconnect_all();
  mServer.reset();
  mDistributed.reset();
  mLocal.reset();
  mLifesign.reset();
}

bool DO_Repository::isConnectedToServer() const
{
  if (!mServices) return false;
  const SmartPtr<::service::RpcService> link = mServices->instance<::service::RpcService>();
  return link && link->isConnected();
}

const hx::delegate::signal<void()>& DO_Repository::changedConnectionEvent() const
{
  if (mServices) {
    // The registry keeps the link, so its signal outlives this call.
    if (const SmartPtr<::service::RpcService> link = mServices->instance<::service::RpcService>())
      return link->changeSignal();
  }
  return mNoLink;
}

void DO_Repository::postFailure(const Failure& failure, hx::ErrorID error)
{
  if (!failure) return;
  hx::threading::post2thread(getThreadInfo(), SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                                                  boost::function<void()>([failure, error] { failure(error); }))));
}

void DO_Repository::postList(const ListResult& result)
{
  if (!result) return;
  const SmartPtr<ObjectList> none(new ObjectList());
  hx::threading::post2thread(getThreadInfo(), SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                                                  boost::function<void()>([result, none] { result(none); }))));
}

bool DO_Repository::mayFind(const Failure& failure)
{
  if (mConstructed && !mFinishing) return true;
  postFailure(failure, hx::sl_ObjectIsFinishing);
  return false;
}

bool DO_Repository::connected(const Failure& failure)
{
  if (mServer && mDistributed) return true;
  postFailure(failure, hx::sl_WrongState);
  return false;
}

void DO_Repository::findDistributed(const std::string& address, const Success& success, const Failure& failure)
{
  if (!mayFind(failure) || !connected(failure)) return;
  mDistributed->find(address, success, failure);
}

void DO_Repository::findUser(const dm::UserIdentity& user, const UserFound& found, const Failure& failed)
{
  if (!mayFind(failed) || !connected(failed)) return;
  mDistributed->findAs<dm::User>(user, found, failed);
}

namespace {
// The factory's object as the read model the caller asked for.
DO_Repository::Success asRdModel(const DO_Repository::RdModelSuccess& success)
{
  return [success](const SmartPtr<dm::DomainObject>& object) {
    if (success) success(dm::checkedCast<dm::InquiryRdModelProjection>(object));
  };
}
}  // namespace
void DO_Repository::findInquiryByIdentity(const dm::InquiryIdentity& inquiry, const InquiryFound& found,
                                         const Failure& failed)
{
  findOnServer(dm::Identity(inquiry), dm::bindCheckedCast<dm::Inquiry>(found, failed), failed);
}

void DO_Repository::createInquiryRdModelProjection(const dm::InquiryIdentity& inquiry, const RdModelSuccess& success,
                                                   const Failure& failure)
{
  if (mFinishing) return postFailure(failure, hx::sl_ObjectIsFinishing);
  if (mRdModelMaker) return mRdModelMaker(inquiry, success, failure);
  InquiryRdModelProjectionFactory::create(this)->create(inquiry, asRdModel(success), failure);
}

void DO_Repository::createInquiryRdModelProjection(const SmartPtr<dm::Inquiry>& inquiry, const RdModelSuccess& success,
                                                   const Failure& failure)
{
  if (mFinishing) return postFailure(failure, hx::sl_ObjectIsFinishing);
  InquiryRdModelProjectionFactory::create(this)->create(inquiry, asRdModel(success), failure);
}

void DO_Repository::createInquiryRdModelProjection(const SmartPtr<dm::InquiryArchived>& archived,
                                                   const RdModelSuccess& success, const Failure& failure)
{
  if (mFinishing) return postFailure(failure, hx::sl_ObjectIsFinishing);
  InquiryRdModelProjectionFactory::create(this)->create(archived, asRdModel(success), failure);
}

void DO_Repository::findComputerInquiriesByComputerIdentity(const dm::ComputerIdentity& computer,
                                                            const ComputerInquiriesFound& found,
                                                            const Failure& failure)
{
  if (mFinishing) return postFailure(failure, hx::sl_ObjectIsFinishing);
  if (mComputerInquiriesFinder) return mComputerInquiriesFinder(computer, found, failure);
  if (!isConnectedToServer()) return postFailure(failure, hx::sl_ObjectIsFinishing);
  findOnServer(dm::Identity(computer), chain<dm::Computer>([this, found, failure](const SmartPtr<dm::Computer>& pc) {
                 findComputerInquiriesByComputer(pc, found, failure);
               }, failure),
               failure);
}

void DO_Repository::findComputerInquiriesByComputer(const SmartPtr<dm::Computer>& computer,
                                                    const ComputerInquiriesFound& found, const Failure& failure)
{
  if (mFinishing) return postFailure(failure, hx::sl_ObjectIsFinishing);
  if (!computer) return postFailure(failure, hx::hx_WrongParameter);
  createOnServer(computer->computerInquriesIdentity(), chain<dm::ComputerInquiries>(found, failure), failure);
}

void DO_Repository::findComputerInquiriesByUser(const SmartPtr<dm::User>& user, const ComputerInquiriesFound& found,
                                                const Failure& failure)
{
  if (mFinishing) return postFailure(failure, hx::sl_ObjectIsFinishing);
  if (!user) return postFailure(failure, hx::hx_WrongParameter);
  findComputerInquiriesByComputerIdentity(user->computerIdentity(), found, failure);
}

void DO_Repository::setCompoundFactories(const CompoundFactories& factories)
{
  mFactories = std::make_unique<CompoundFactories>(factories);
}

namespace {
// The installed double's job, or empty for the real factory.
template <class Job>
const Job* doubleOf(const std::unique_ptr<DO_Repository::CompoundFactories>& factories,
                    Job DO_Repository::CompoundFactories::*job)
{
  if (!factories || !((*factories).*job)) return nullptr;
  return &((*factories).*job);
}

// The factory's object as the session the caller asked for (another
// class: sl_WrongType).
DO_Repository::Success asSession(const DO_Repository::SessionFound& success, const DO_Repository::Failure& failure)
{
  return dm::bindCheckedCast<dm::Session>(success, failure);
}
}  // namespace

void DO_Repository::createSession(const ConfigurationPtr& configuration, const SmartPtr<dm::Inquiry>& inquiry,
                                  const SmartPtr<dm::Supporter>& supporter, const SessionFound& success,
                                  const Failure& failure)
{
  if (mFinishing) return postFailure(failure, hx::sl_ObjectIsFinishing);
  if (const auto* job = doubleOf(mFactories, &CompoundFactories::createSession))
    return (*job)(configuration, inquiry, supporter, success, failure);
  SessionFactory::create(this)->createSession(inquiry, configuration, supporter, asSession(success, failure), failure);
}

void DO_Repository::createSessionWithName(const ConfigurationPtr& configuration, const SmartPtr<dm::Inquiry>& inquiry,
                                          const dm::SessionNameIdentity& name, const std::string& lockCode,
                                          const dm::Identity& chat, const dm::DateTime& creation,
                                          const SmartPtr<dm::Supporter>& supporter, const SessionFound& success,
                                          const Failure& failure)
{
  if (mFinishing) return postFailure(failure, hx::sl_ObjectIsFinishing);
  if (const auto* job = doubleOf(mFactories, &CompoundFactories::createSessionWithName))
    return (*job)(configuration, inquiry, name, lockCode, chat, creation, supporter, success, failure);
  SessionFactory::create(this)->createSessionWithName(inquiry, configuration, name, lockCode, chat, creation,
                                                      supporter, asSession(success, failure), failure);
}

void DO_Repository::destroySession(const SmartPtr<dm::Session>& session, const Done& done, const Failure& failure)
{
  if (mFinishing) return postFailure(failure, hx::sl_ObjectIsFinishing);
  SessionFactory::create(this)->destroy(session, done, failure);
}

void DO_Repository::destroySessionByIdentity(const dm::SessionIdentity& session, const Done& done,
                                             const Failure& failure)
{
  if (mFinishing) return postFailure(failure, hx::sl_ObjectIsFinishing);
  if (const auto* job = doubleOf(mFactories, &CompoundFactories::destroySessionByIdentity))
    return (*job)(session, done, failure);
  findDistributed(std::string(session), chain<dm::Session>([this, done, failure](const SmartPtr<dm::Session>& found) {
                    destroySession(found, done, failure);
                  }, failure),
                  failure);
}

void DO_Repository::createInquiryByClient(const dm::CompanyAccountNameIdentity& company,
                                          const SmartPtr<dm::LoggedOnUser>& user, const std::string& clientCompany,
                                          const std::string& clientName, const std::string& clientPhone,
                                          const std::string& text, const std::string& title, const Success& success,
                                          const Failure& failure)
{
  if (mFinishing) return postFailure(failure, hx::sl_ObjectIsFinishing);
  InquiryFactory::create(this)->createByClient(company, user, clientCompany, clientName, clientPhone, text, title,
                                               success, failure);
}

void DO_Repository::createInquiryBySupporterWithSession(const SmartPtr<dm::Supporter>& supporter,
                                                        const ConfigurationPtr& configuration, const Success& success,
                                                        const Failure& failure)
{
  if (mFinishing) return postFailure(failure, hx::sl_ObjectIsFinishing);
  InquiryFactory::create(this)->createAndAddBySupporterWithSession(supporter, configuration, success, failure);
}

void DO_Repository::createInquiryBySupporterForRH_Access(const SmartPtr<dm::Supporter>& supporter,
                                                         const ConfigurationPtr& configuration,
                                                         const Success& success, const Failure& failure)
{
  if (mFinishing) return postFailure(failure, hx::sl_ObjectIsFinishing);
  InquiryFactory::create(this)->createAndAddBySupporterForRH_Access(supporter, configuration, success, failure);
}

void DO_Repository::createInquiryBySupporterWoSession(const SmartPtr<dm::Supporter>& supporter,
                                                      const Success& success, const Failure& failure)
{
  if (mFinishing) return postFailure(failure, hx::sl_ObjectIsFinishing);
  InquiryFactory::create(this)->createAndAddBySupporterWoSession(supporter, success, failure);
}

void DO_Repository::destroyInquiry(const SmartPtr<dm::Inquiry>& inquiry, const Done& done, const Failure& failure)
{
  if (mFinishing) return postFailure(failure, hx::sl_ObjectIsFinishing);
  if (const auto* job = doubleOf(mFactories, &CompoundFactories::destroyInquiry))
    return (*job)(inquiry, done, failure);
  InquiryFactory::create(this)->destroy(inquiry, done, failure);
}

void DO_Repository::findCompanyAccountOfSupporter(const SmartPtr<dm::Supporter>& supporter,
                                                  const CompanyAccountFound& success, const Failure& failure)
{
  if (!supporter) return postFailure(failure, hx::hx_WrongParameter);
  findOnServer(dm::Identity(supporter->companyAccountIdentity()), chain<dm::CompanyAccount>(success, failure),
               failure);
}

void DO_Repository::findCompanyAccountFromCompanyAccountIdentity(const dm::CompanyAccountIdentity& account,
                                                                 const Success& success, const Failure& failure)
{
  if (!mayFind(failure)) return;
  CompanyAccountFactory::create(this)->find_woCompanyAccountSettings(account, success, failure);
}

void DO_Repository::findInquiriesFromCompanyAccount(const SmartPtr<dm::CompanyAccount>& account,
                                                    const Success& success, const Failure& failure)
{
  if (!account) return postFailure(failure, hx::hx_WrongParameter);
  findOnServer(dm::Identity(account->inquiriesIdentity()), chain<dm::Inquiries>(
                   [success](const SmartPtr<dm::Inquiries>& list) {
                     if (success) success(SmartPtr<dm::DomainObject>(list.get()));
                   },
                   failure),
               failure);
}

void DO_Repository::findInquiriesFromCompanyAccountIdentity(const dm::CompanyAccountIdentity& account,
                                                            const Success& success, const Failure& failure)
{
  findCompanyAccountFromCompanyAccountIdentity(
      account,
      chain<dm::CompanyAccount>([this, success, failure](const SmartPtr<dm::CompanyAccount>& found) {
        findInquiriesFromCompanyAccount(found, success, failure);
      }, failure),
      failure);
}

void DO_Repository::findInquiriesFromCompanyAccountNameIdentity(const dm::CompanyAccountNameIdentity& name,
                                                                const Success& success, const Failure& failure)
{
  findCompanyAccountFromCompanyAccountNameIdentity(
      name,
      chain<dm::CompanyAccount>([this, success, failure](const SmartPtr<dm::CompanyAccount>& found) {
        findInquiriesFromCompanyAccount(found, success, failure);
      }, failure),
      failure);
}

void DO_Repository::findInquiriesFromSupporter(const SmartPtr<dm::Supporter>& supporter, const Success& success,
                                               const Failure& failure)
{
  if (!supporter) return postFailure(failure, hx::hx_WrongParameter);
  findInquiriesFromCompanyAccountIdentity(supporter->companyAccountIdentity(), success, failure);
}

void DO_Repository::findSessionByInquiry(const SmartPtr<dm::Inquiry>& inquiry, const SessionFound& success,
                                         const Failure& failure)
{
  if (!mayFind(failure)) return;
  if (!inquiry) return postFailure(failure, hx::sl_WrongState);
  const dm::SessionIdentity session = inquiry->assignedSession();
  if (session.empty()) return postFailure(failure, hx::hx_WrongName);
  if (!connected(failure)) return;
  mDistributed->findAs<dm::Session>(session, success, failure);
}

void DO_Repository::findOnServer(const dm::Identity& identity, const Success& success, const Failure& failure)
{
  if (!mayFind(failure)) return;
  if (!identity.empty() && !identity.hasTypeAndName()) return postFailure(failure, hx::hx_WrongParameter);
  if (!connected(failure)) return;
  mServer->find(identity, success, failure);
}

void DO_Repository::findOnServer(const dm::Identity& identity, const std::string& lockCode, const Success& success,
                                 const Failure& failure)
{
  if (!mayFind(failure) || !connected(failure)) return;
  mServer->find_w_lockCode(identity, lockCode, success, failure);
}

void DO_Repository::findOnServer(const std::deque<dm::Identity>& identities, const ListResult& result)
{
  if (!mConstructed || mFinishing || !mServer) return postList(result);
  mServer->find(identities, result);
}

void DO_Repository::createOnServer(const dm::Identity& identity, const Success& success, const Failure& failure)
{
  if (!connected(failure)) return;
  mServer->create(identity, std::string(), success, failure);
}

void DO_Repository::createChat(const Success& success, const Failure& failure)
{
  ChatFactory::create(this)->create(success, failure);
}

void DO_Repository::createOrFindCompanyAccountForLocalAdmin(const dm::CompanyAccountIdentity& account,
                                                            const Success& success, const Failure& failure)
{
  CompanyAccountFactory::create(this)->findOrCreateForLocalAdmin(account, success, failure);
}

void DO_Repository::createOrFindCompanyAccountForTeamAdmin(const SmartPtr<::service::CompanyProperties>& properties,
                                                           const dm::CompanyAccountIdentity& account,
                                                           const Success& success, const Failure& failure)
{
  CompanyAccountFactory::create(this)->findOrCreateForTeamAdmin(properties, account, success, failure);
}

void DO_Repository::findChat(const dm::Identity& chat, const Success& success, const Failure& failure)
{
  ChatFactory::create(this)->find(chat, success, failure);
}

void DO_Repository::destroyChat(const SmartPtr<dm::ChatImpl>& chat, const Done& done, const Failure& failure)
{
  ChatFactory::create(this)->destroy(chat, done, failure);
}

void DO_Repository::destroyChatByIdentity(const dm::Identity& chat, const Done& done, const Failure& failure)
{
  const Failure failed = failure;
  findChat(chat, chain<dm::ChatImpl>([this, done, failed](const SmartPtr<dm::ChatImpl>& found) {
             destroyChat(found, done, failed);
           }, failure),
           failure);
}

void DO_Repository::findCompanyAccountFromCompanyAccountNameIdentity(const dm::CompanyAccountNameIdentity& name,
                                                                     const Success& success, const Failure& failure)
{
  findOnServer(name,
               chain<dm::DomainObject>(
                   [this, success, failure](const SmartPtr<dm::DomainObject>& found) {
                     findCompanyAccountFromCompanyAccountName(found, success, failure);
                   },
                   failure),
               failure);
}

void DO_Repository::findCompanyAccountFromCompanyAccountName(const SmartPtr<dm::DomainObject>& name,
                                                             const Success& success, const Failure& failure)
{
  const SmartPtr<dm::CompanyAccountName> typed = dm::checkedCast<dm::CompanyAccountName>(name);
  if (!typed || typed->getType() != dm::CompanyAccountName::cTypeName) {
    if (failure) failure(hx::sl_WrongType);
    return;
  }
  findOnServer(typed->companyAccountIdentity(),
               chain<dm::CompanyAccount>([success](const SmartPtr<dm::CompanyAccount>& account) { success(account); },
                                         failure),
               failure);
}

void DO_Repository::removeServerDOs(const std::deque<dm::Identity>& identities, const Done& done,
                                    const Failure& failure)
{
  if (!connected(failure)) return;
  mServer->remove(identities, done, failure);
}

void DO_Repository::removeDistributedDO(const SmartPtr<dm::DistributedDO_Base>& object, const Done& done,
                                        const Failure& failure)
{
  if (!connected(failure)) return;
  mDistributed->remove(object, done, failure);
}

void DO_Repository::cleanUpCaches() { mLocal->cleanUpCache(); }

}  // namespace application::service
