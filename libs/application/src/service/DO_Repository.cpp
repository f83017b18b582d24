#include "service/DO_Repository.h"

#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/company/CompanyAccountName.h"
#include "domainmodel/company/CompanyAccountNameIdentity.h"
#include "domainmodel/company/AssignedComputers.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/computer/WindowsSessionResource.h"
#include "domainmodel/computer/impl/ComputerResources.h"
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/inquiry/LocalComputerInquiry.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/session/RemoteAccess.h"
#include "domainmodel/session/SessionName.h"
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
#include "rpc/RpcServiceImpl.h"
#include "service/private/ChatFactory.h"
#include "service/private/CompanyAccountFactory.h"
#include "service/private/InquiryFactory.h"
#include "service/private/InquiryRdModelProjectionFactory.h"
#include "service/private/SessionFactory.h"
#include "service/PeriodicUpdaterFactory.h"
#include "service/ServiceRepository.h"
#include "threading/Post.h"
#include "time/TimeOutTimer.h"

#include <map>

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
  // A user is a published object like any other: one road for all of them,
  // which a facade that answers finds itself takes over as a whole.
  findDistributed(user, dm::bindCheckedCast<dm::User>(found, failed), failed);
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
  if (!connected(failure)) return;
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
  if (!mayWork(failure)) return;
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
  if (!mayWork(failure)) return;
  SessionFactory::create(this)->createSessionWithName(inquiry, configuration, name, lockCode, chat, creation,
                                                      supporter, asSession(success, failure), failure);
}

void DO_Repository::destroySession(const SmartPtr<dm::Session>& session, const Done& done, const Failure& failure)
{
  if (mFinishing) return postFailure(failure, hx::sl_ObjectIsFinishing);
  if (!mayWork(failure)) return;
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
  if (!mayWork(failure)) return;
  InquiryFactory::create(this)->createByClient(company, user, clientCompany, clientName, clientPhone, text, title,
                                               success, failure);
}

void DO_Repository::createInquiryBySupporterWithSession(const SmartPtr<dm::Supporter>& supporter,
                                                        const ConfigurationPtr& configuration, const Success& success,
                                                        const Failure& failure)
{
  if (mFinishing) return postFailure(failure, hx::sl_ObjectIsFinishing);
  if (!mayWork(failure)) return;
  InquiryFactory::create(this)->createAndAddBySupporterWithSession(supporter, configuration, success, failure);
}

void DO_Repository::createInquiryBySupporterForRH_Access(const SmartPtr<dm::Supporter>& supporter,
                                                         const ConfigurationPtr& configuration,
                                                         const Success& success, const Failure& failure)
{
  if (mFinishing) return postFailure(failure, hx::sl_ObjectIsFinishing);
  if (!mayWork(failure)) return;
  InquiryFactory::create(this)->createAndAddBySupporterForRH_Access(supporter, configuration, success, failure);
}

void DO_Repository::createInquiryBySupporterWoSession(const SmartPtr<dm::Supporter>& supporter,
                                                      const Success& success, const Failure& failure)
{
  if (mFinishing) return postFailure(failure, hx::sl_ObjectIsFinishing);
  if (!mayWork(failure)) return;
  InquiryFactory::create(this)->createAndAddBySupporterWoSession(supporter, success, failure);
}

void DO_Repository::destroyInquiry(const SmartPtr<dm::Inquiry>& inquiry, const Done& done, const Failure& failure)
{
  if (mFinishing) return postFailure(failure, hx::sl_ObjectIsFinishing);
  if (const auto* job = doubleOf(mFactories, &CompoundFactories::destroyInquiry))
    return (*job)(inquiry, done, failure);
  if (!mayWork(failure)) return;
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
  if (!mayWork(failure)) return;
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
  if (!inquiry) {
    if (failure) failure(hx::sl_WrongState);
    return;
  }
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
  if (!mayWork(failure)) return;
  ChatFactory::create(this)->create(success, failure);
}

void DO_Repository::createOrFindCompanyAccountForLocalAdmin(const dm::CompanyAccountIdentity& account,
                                                            const Success& success, const Failure& failure)
{
  if (!mayWork(failure)) return;
  CompanyAccountFactory::create(this)->findOrCreateForLocalAdmin(account, success, failure);
}

void DO_Repository::createOrFindCompanyAccountForTeamAdmin(const SmartPtr<::service::CompanyProperties>& properties,
                                                           const dm::CompanyAccountIdentity& account,
                                                           const Success& success, const Failure& failure)
{
  if (!mayWork(failure)) return;
  CompanyAccountFactory::create(this)->findOrCreateForTeamAdmin(properties, account, success, failure);
}

void DO_Repository::findChat(const dm::Identity& chat, const Success& success, const Failure& failure)
{
  if (!mayWork(failure)) return;
  ChatFactory::create(this)->find(chat, success, failure);
}

void DO_Repository::destroyChat(const SmartPtr<dm::ChatImpl>& chat, const Done& done, const Failure& failure)
{
  if (!mayWork(failure)) return;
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

bool DO_Repository::mayWork(const Failure& failure) { return mayFind(failure) && connected(failure); }

void DO_Repository::answerNone(const ListResult& result)
{
  if (result) result(SmartPtr<ObjectList>(new ObjectList()));
}

void DO_Repository::postPairs(const PairsResult& paired)
{
  if (!paired) return;
  const SmartPtr<UserAndResourceList> none(new UserAndResourceList());
  hx::threading::post2thread(getThreadInfo(), SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                                                  boost::function<void()>([paired, none] { paired(none); }))));
}

DO_Repository::Failure DO_Repository::orElse(const Failure& next)
{
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  return [watch, next](hx::ErrorID error) {
    if (watch->isLive() && next) next(error);
  };
}

namespace {
// A typed list answer as the untyped objects of the list kind.
template <class T>
std::deque<SmartPtr<T>> itemsOf(const SmartPtr<DO_Repository::ObjectList>& list)
{
  std::deque<SmartPtr<T>> typed;
  if (!list) return typed;
  for (const SmartPtr<dm::DomainObject>& object : *list)
    if (const SmartPtr<T> item = dm::checkedCast<T>(object)) typed.push_back(item);
  return typed;
}

// A typed step of a chain that runs only while the facade lives (its
// destruction disconnects the watch).
template <class T>
boost::function<void(const SmartPtr<T>&)> whileLive(DO_Repository* facade,
                                                    const boost::function<void(const SmartPtr<T>&)>& next)
{
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(facade, facade);
  return [watch, next](const SmartPtr<T>& object) {
    if (watch->isLive() && next) next(object);
  };
}

// The found object in its class, handed on untyped (lists of the account).
template <class T>
boost::function<void(const SmartPtr<T>&)> untyped(const DO_Repository::Success& success)
{
  return [success](const SmartPtr<T>& object) {
    if (success) success(SmartPtr<dm::DomainObject>(object.get()));
  };
}
}  // namespace

// --- Users, supporters, computers and session resources

void DO_Repository::findSupporter(const dm::UserIdentity& user, const SupporterFound& found, const Failure& failure)
{
  findUser(user, whileLive<dm::User>(this, [this, found, failure](const SmartPtr<dm::User>& u) {
             forewardIfIsSupporter(u, found, failure);
           }),
           failure);
}

void DO_Repository::forewardIfIsSupporter(const SmartPtr<dm::User>& user, const SupporterFound& found,
                                          const Failure& failure)
{
  const SmartPtr<dm::Supporter> supporter = dm::checkedCast<dm::Supporter>(user);
  if (!supporter || supporter->getType() != dm::Supporter::cTypeName) {
    if (failure) failure(hx::sl_WrongType);
    return;
  }
  if (found) found(supporter);
}

void DO_Repository::findComputer(const dm::Identity& computer, const ComputerFound& found, const Failure& failure)
{
  findOnServer<dm::Computer>(computer, found, failure);
}

void DO_Repository::findComputerByUser(const SmartPtr<dm::User>& user, const ComputerFound& found,
                                       const Failure& failure)
{
  if (!user) return postFailure(failure, hx::hx_WrongParameter);
  findComputer(dm::Identity(user->computerIdentity()), found, failure);
}

void DO_Repository::findComputerByUserIdentity(const dm::UserIdentity& user, const ComputerFound& found,
                                               const Failure& failure)
{
  findUser(user, chain<dm::User>([this, found, failure](const SmartPtr<dm::User>& u) {
             findComputerByUser(u, found, failure);
           }, failure),
           failure);
}

void DO_Repository::findWindowsResource(const std::string& address, const ResourceFound& found,
                                        const Failure& failure)
{
  findDistributed(address, dm::bindCheckedCast<dm::WindowsSessionResource>(found, failure), failure);
}

void DO_Repository::findWindowsResourceOfUser(const SmartPtr<dm::User>& user, const ResourceFound& found,
                                              const Failure& failure)
{
  if (!user) return postFailure(failure, hx::hx_WrongParameter);
  findWindowsResource(std::string(user->resourceIdentity()), found, failure);
}

void DO_Repository::findWindowsResourceOfUserIdentity(const dm::UserIdentity& user, const ResourceFound& found,
                                                      const Failure& failure)
{
  findUser(user, chain<dm::User>([this, found, failure](const SmartPtr<dm::User>& u) {
             findWindowsResourceOfUser(u, found, failure);
           }, failure),
           failure);
}

void DO_Repository::findUsersOfComputer(const SmartPtr<dm::Computer>& computer, const ListResult& found,
                                        const Failure&)
{
  if (!computer) return answerNone(found);
  if (!mConstructed || mFinishing || !mDistributed) return postList(found);
  mDistributed->find(computer->allUsersIdentities(), found);
}

void DO_Repository::findWindowsResourceOfUsers(const SmartPtr<ObjectList>& users, const ListResult& found,
                                               const Failure&)
{
  if (!mConstructed || mFinishing || !mDistributed) return postList(found);
  std::deque<dm::Identity> addresses;
  for (const SmartPtr<dm::User>& user : itemsOf<dm::User>(users))
    addresses.push_back(dm::Identity(std::string(user->resourceIdentity())));
  mDistributed->find(addresses, found);
}

void DO_Repository::findResourcesByComputer(const SmartPtr<dm::Computer>& computer, const ListResult& found,
                                            const Failure& failure)
{
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  findUsersOfComputer(computer,
                      [this, watch, found, failure](const SmartPtr<ObjectList>& users) {
                        if (!watch->isLive()) return;
                        if (users->empty()) return answerNone(found);
                        findWindowsResourceOfUsers(users, found, failure);
                      },
                      failure);
}

void DO_Repository::zipResourcesAndUser(const SmartPtr<ObjectList>& resources, const SmartPtr<ObjectList>& users,
                                        const PairsResult& paired)
{
  std::map<std::string, SmartPtr<dm::WindowsSessionResource>> byAddress;
  for (const SmartPtr<dm::WindowsSessionResource>& resource : itemsOf<dm::WindowsSessionResource>(resources))
    byAddress.emplace(resource->getAddr(), resource);  // the first of one address stays
  const SmartPtr<UserAndResourceList> pairs(new UserAndResourceList());
  for (const SmartPtr<dm::User>& user : itemsOf<dm::User>(users)) {
    const auto match = byAddress.find(std::string(user->resourceIdentity()));
    if (match != byAddress.end()) pairs->emplace_back(user, match->second);
  }
  if (paired) paired(pairs);
}

void DO_Repository::findUserWithResourcesByUsers(const SmartPtr<ObjectList>& users, const PairsResult& paired,
                                                 const Failure& failure)
{
  if (!mConstructed || mFinishing || !mDistributed) return postPairs(paired);
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  findWindowsResourceOfUsers(users,
                             [this, watch, users, paired](const SmartPtr<ObjectList>& resources) {
                               if (watch->isLive()) zipResourcesAndUser(resources, users, paired);
                             },
                             failure);
}

void DO_Repository::findUserWithResourcesByComputer(const SmartPtr<dm::Computer>& computer, const PairsResult& paired,
                                                    const Failure& failure)
{
  if (!computer) {
    if (paired) paired(SmartPtr<UserAndResourceList>(new UserAndResourceList()));
    return;
  }
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  findUsersOfComputer(computer,
                      [this, watch, paired, failure](const SmartPtr<ObjectList>& users) {
                        if (watch->isLive()) findUserWithResourcesByUsers(users, paired, failure);
                      },
                      failure);
}

// --- Company accounts and their lists

void DO_Repository::findCompanyAccountOfUserIdentity(const dm::UserIdentity& user, const CompanyAccountFound& found,
                                                     const Failure& failure)
{
  findSupporter(user, whileLive<dm::Supporter>(this, [this, found, failure](const SmartPtr<dm::Supporter>& supporter) {
                  findCompanyAccountOfSupporter(supporter, found, failure);
                }),
                failure);
}

void DO_Repository::findCompanyAccountOfInquiryOwner(const SmartPtr<dm::Inquiry>& inquiry,
                                                     const CompanyAccountFound& found, const Failure& failure)
{
  if (!inquiry) return postFailure(failure, hx::hx_WrongParameter);
  const dm::Inquiry::OwnerPtr owner = inquiry->assignedSupporter();
  if (!inquiry->isAssigned() || !owner) return postFailure(failure, hx::hx_DoesNotExists);
  findCompanyAccountOfUserIdentity(owner->userIdentity(), found, failure);
}

void DO_Repository::findCompanyAccountOfInquiryOwnerBySessionNameIdentity(const dm::SessionNameIdentity& name,
                                                                          const CompanyAccountFound& found,
                                                                          const Failure& failure)
{
  findInquiryBySessionNameIdentity(name, whileLive<dm::Inquiry>(this, [this, found, failure](const SmartPtr<dm::Inquiry>& i) {
                                     findCompanyAccountOfInquiryOwner(i, found, failure);
                                   }),
                                   failure);
}

void DO_Repository::findInquiriesArchiveFromCompanyAccount(const SmartPtr<dm::CompanyAccount>& account,
                                                           const Success& success, const Failure& failure)
{
  if (!account) return postFailure(failure, hx::hx_WrongParameter);
  findOnServer(dm::Identity(account->inquiriesArchiveIdentity()),
               chain<dm::InquiriesArchive>(untyped<dm::InquiriesArchive>(success), failure), failure);
}

void DO_Repository::findInquiriesArchiveFromCompanyAccountIdentity(const dm::CompanyAccountIdentity& account,
                                                                   const Success& success, const Failure& failure)
{
  findCompanyAccountFromCompanyAccountIdentity(
      account,
      chain<dm::CompanyAccount>([this, success, failure](const SmartPtr<dm::CompanyAccount>& found) {
        findInquiriesArchiveFromCompanyAccount(found, success, failure);
      }, failure),
      failure);
}

void DO_Repository::findInquiriesArchiveFromSupporter(const SmartPtr<dm::Supporter>& supporter,
                                                      const Success& success, const Failure& failure)
{
  if (!supporter) return postFailure(failure, hx::hx_WrongParameter);
  findInquiriesArchiveFromCompanyAccountIdentity(supporter->companyAccountIdentity(), success, failure);
}

void DO_Repository::findAssignedComputersFromCompanyAccount(const SmartPtr<dm::CompanyAccount>& account,
                                                            const Success& success, const Failure& failure)
{
  if (!account) return postFailure(failure, hx::hx_WrongParameter);
  findOnServer(dm::Identity(account->assignedComputersIdentity()),
               chain<dm::AssignedComputers>(untyped<dm::AssignedComputers>(success), failure), failure);
}

void DO_Repository::findAssignedComputersFromCompanyAccountIdentity(const dm::CompanyAccountIdentity& account,
                                                                    const Success& success, const Failure& failure)
{
  findCompanyAccountFromCompanyAccountIdentity(
      account,
      chain<dm::CompanyAccount>([this, success, failure](const SmartPtr<dm::CompanyAccount>& found) {
        findAssignedComputersFromCompanyAccount(found, success, failure);
      }, failure),
      failure);
}

void DO_Repository::findAssignedComputersFromCompanyAccountNameIdentity(const dm::CompanyAccountNameIdentity& name,
                                                                        const Success& success,
                                                                        const Failure& failure)
{
  findCompanyAccountFromCompanyAccountNameIdentity(
      name,
      chain<dm::CompanyAccount>([this, success, failure](const SmartPtr<dm::CompanyAccount>& found) {
        findAssignedComputersFromCompanyAccount(found, success, failure);
      }, failure),
      failure);
}

// --- Find-or-create: the three lists of an account, one table

// One list of the account: where the account names it, its class (the
// checked cast of the answer) and the members that create it and find or
// create it.
struct DO_Repository::AccountList {
  std::string (dm::CompanyAccount::*identity)() const;
  DO_Repository::Success (*typed)(const DO_Repository::Success&, const DO_Repository::Failure&);
  void (DO_Repository::*create)(hx::ErrorID, const SmartPtr<dm::CompanyAccount>&, const DO_Repository::Success&,
                                const DO_Repository::Failure&);
  void (DO_Repository::*findOrCreate)(const SmartPtr<dm::CompanyAccount>&, const DO_Repository::Success&,
                                      const DO_Repository::Failure&);
};

namespace {
using AccountList = DO_Repository::AccountList;

template <class T>
DO_Repository::Success typedList(const DO_Repository::Success& success, const DO_Repository::Failure& failure)
{
  return dm::bindCheckedCast<T>(untyped<T>(success), failure);
}

const AccountList cInquiries{&dm::CompanyAccount::inquiriesIdentity, &typedList<dm::Inquiries>,
                             &DO_Repository::createInquiriesFromCompanyAccount,
                             &DO_Repository::findOrCreateInquiriesFromCompanyAccount};
const AccountList cArchive{&dm::CompanyAccount::inquiriesArchiveIdentity, &typedList<dm::InquiriesArchive>,
                           &DO_Repository::createInquiriesArchiveFromCompanyAccount,
                           &DO_Repository::findOrCreateInquiriesArchiveFromCompanyAccount};
const AccountList cAssigned{&dm::CompanyAccount::assignedComputersIdentity, &typedList<dm::AssignedComputers>,
                            &DO_Repository::createAssignedComputersFromCompanyAccount,
                            &DO_Repository::findOrCreateAssignedComputersFromCompanyAccount};
}  // namespace

namespace {
// The one answer of a find-or-create. Taken on the facade's thread only:
// the time-out is posted there.
struct OneAnswer {
  bool answered = false;
  long timer = 0;

  bool take()
  {
    if (answered) return false;
    answered = true;
    hx::time::TimeOutTimer::stop(timer);
    return true;
  }
};
}  // namespace

unsigned int DO_Repository::replyTimeOutMs() const
{
  const SmartPtr<::service::RpcService> link =
      mServices ? mServices->instance<::service::RpcService>() : SmartPtr<::service::RpcService>();
  if (const auto* impl = dynamic_cast<const ::service::RpcServiceImpl*>(link.get())) return impl->timeOutMs();
  return ::service::RpcServiceImpl::cDefaultTimeOutMs;
}

void DO_Repository::answerWithinReplyTimeOut(Success& success, Failure& failure)
{
  const auto answer = std::make_shared<OneAnswer>();
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  const SmartPtr<hx::threading::ThreadInfo> home = getThreadInfo();
  const Failure failed = failure;
  answer->timer = hx::time::TimeOutTimer::start(
      static_cast<int>(replyTimeOutMs()),
      [answer, watch, home, failed] {
        hx::threading::post2thread(
            home, SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(boost::function<void()>(
                      [answer, watch, failed] {
                        if (watch->isLive() && answer->take() && failed) failed(hx::sl_TimeOut);
                      }))));
      },
      "DO_Repository::answerWithinReplyTimeOut");
  success = [answer, next = success](const SmartPtr<dm::DomainObject>& object) {
    if (answer->take() && next) next(object);
  };
  failure = [answer, failed](hx::ErrorID error) {
    if (answer->take() && failed) failed(error);
  };
}

void DO_Repository::findOrCreateList(const AccountList& list, const SmartPtr<dm::CompanyAccount>& account,
                                     Success success, Failure failure)
{
  if (!account) return postFailure(failure, hx::hx_WrongParameter);
  // A store that never answers must not leave the caller waiting for ever.
  answerWithinReplyTimeOut(success, failure);
  findOnServer(dm::Identity(((*account).*list.identity)()), list.typed(success, failure),
               orElse([this, &list, account, success, failure](hx::ErrorID error) {
                 (this->*list.create)(error, account, success, failure);
               }));
}

void DO_Repository::createList(const AccountList& list, const SmartPtr<dm::CompanyAccount>& account,
                               const Success& success, const Failure& failure)
{
  if (!account) return postFailure(failure, hx::hx_WrongParameter);
  createOnServer(dm::Identity(((*account).*list.identity)()), list.typed(success, failure), failure);
}

void DO_Repository::findOrCreateListOfAccount(const AccountList& list, const dm::CompanyAccountIdentity& account,
                                              Success success, Failure failure)
{
  answerWithinReplyTimeOut(success, failure);
  findCompanyAccountFromCompanyAccountIdentity(
      account,
      chain<dm::CompanyAccount>([this, &list, success, failure](const SmartPtr<dm::CompanyAccount>& found) {
        (this->*list.findOrCreate)(found, success, failure);
      }, failure),
      failure);
}

void DO_Repository::findOrCreateInquiriesFromCompanyAccount(const SmartPtr<dm::CompanyAccount>& account,
                                                            const Success& success, const Failure& failure)
{
  findOrCreateList(cInquiries, account, success, failure);
}

void DO_Repository::createInquiriesFromCompanyAccount(hx::ErrorID, const SmartPtr<dm::CompanyAccount>& account,
                                                      const Success& success, const Failure& failure)
{
  createList(cInquiries, account, success, failure);
}

void DO_Repository::findOrCreateInquiriesFromCompanyAccountIdentity(const dm::CompanyAccountIdentity& account,
                                                                    const Success& success, const Failure& failure)
{
  findOrCreateListOfAccount(cInquiries, account, success, failure);
}

void DO_Repository::findOrCreateInquiriesArchiveFromCompanyAccount(const SmartPtr<dm::CompanyAccount>& account,
                                                                   const Success& success, const Failure& failure)
{
  findOrCreateList(cArchive, account, success, failure);
}

void DO_Repository::createInquiriesArchiveFromCompanyAccount(hx::ErrorID, const SmartPtr<dm::CompanyAccount>& account,
                                                             const Success& success, const Failure& failure)
{
  createList(cArchive, account, success, failure);
}

void DO_Repository::findOrCreateInquiriesArchiveFromCompanyAccountIdentity(const dm::CompanyAccountIdentity& account,
                                                                           const Success& success,
                                                                           const Failure& failure)
{
  findOrCreateListOfAccount(cArchive, account, success, failure);
}

void DO_Repository::findOrCreateAssignedComputersFromCompanyAccount(const SmartPtr<dm::CompanyAccount>& account,
                                                                    const Success& success, const Failure& failure)
{
  findOrCreateList(cAssigned, account, success, failure);
}

void DO_Repository::createAssignedComputersFromCompanyAccount(hx::ErrorID,
                                                              const SmartPtr<dm::CompanyAccount>& account,
                                                              const Success& success, const Failure& failure)
{
  createList(cAssigned, account, success, failure);
}

void DO_Repository::findOrCreateAssignedComputersFromCompanyAccountIdentity(const dm::CompanyAccountIdentity& account,
                                                                            const Success& success,
                                                                            const Failure& failure)
{
  findOrCreateListOfAccount(cAssigned, account, success, failure);
}

void DO_Repository::findOrCreateInquiriesArchiveFromSupporter(const SmartPtr<dm::Supporter>& supporter,
                                                              const Success& success, const Failure& failure)
{
  if (!supporter) return postFailure(failure, hx::hx_WrongParameter);
  findOrCreateInquiriesArchiveFromCompanyAccountIdentity(supporter->companyAccountIdentity(), success, failure);
}

void DO_Repository::findOrCreateAssignedComputersFromCompanyAccountIdentity(const dm::CompanyAccountNameIdentity& name,
                                                                            const Success& givenSuccess,
                                                                            const Failure& givenFailure)
{
  Success success = givenSuccess;
  Failure failure = givenFailure;
  answerWithinReplyTimeOut(success, failure);
  findCompanyAccountFromCompanyAccountNameIdentity(
      name,
      chain<dm::CompanyAccount>([this, success, failure](const SmartPtr<dm::CompanyAccount>& found) {
        findOrCreateAssignedComputersFromCompanyAccount(found, success, failure);
      }, failure),
      failure);
}

// --- Computers' inquiry lists, inquiries, session names and sessions

void DO_Repository::findInquiriesByComputerInquiries(const SmartPtr<dm::ComputerInquiries>& list,
                                                     const ListResult& found, const Failure&)
{
  if (!list) return answerNone(found);
  const dm::IdentitiesBase<dm::Identity> inquiries = list->inquiryTreatments();
  findOnServer(std::deque<dm::Identity>(inquiries.begin(), inquiries.end()), found);
}

void DO_Repository::findInquiriesByLocalComputer(const SmartPtr<dm::LocalComputer>& computer, const ListResult& found,
                                                 const Failure& failure)
{
  const SmartPtr<dm::LocalComputerInquiry> local = computer ? computer->localComputerInquiry() : nullptr;
  if (!local) return postFailure(failure, hx::hx_WrongParameter);
  findOnServer(dm::Identity(local->getIdentity()),
               chain<dm::ComputerInquiries>([this, found, failure](const SmartPtr<dm::ComputerInquiries>& list) {
                 findInquiriesByComputerInquiries(list, found, failure);
               }, failure),
               failure);
}

void DO_Repository::findSessionName(const dm::SessionNameIdentity& name, const SessionNameFound& found,
                                    const Failure& failure)
{
  findOnServer<dm::SessionName>(name, found, failure);
}

void DO_Repository::findInquiry(const SmartPtr<dm::SessionName>& name, const InquiryFound& found,
                                const Failure& failure)
{
  if (!name) return postFailure(failure, hx::hx_WrongParameter);
  if (!(name->syncState() & dm::ServerDO::ALIVE_ON_SERVER)) return postFailure(failure, hx::hx_DoesNotExists);
  findInquiryByIdentity(name->inquiryIdentity(), found, failure);
}

void DO_Repository::findInquiryBySessionNameIdentity(const dm::SessionNameIdentity& name, const InquiryFound& found,
                                                     const Failure& failure)
{
  findSessionName(name, chain<dm::SessionName>([this, found, failure](const SmartPtr<dm::SessionName>& n) {
                    findInquiry(n, found, failure);
                  }, failure),
                  failure);
}

void DO_Repository::findSessionByInquiryIdentity(const dm::InquiryIdentity& inquiry, const SessionFound& found,
                                                 const Failure& failure)
{
  findInquiryByIdentity(inquiry, chain<dm::Inquiry>([this, found, failure](const SmartPtr<dm::Inquiry>& i) {
                          findSessionByInquiry(i, found, failure);
                        }, failure),
                        failure);
}

void DO_Repository::findSessionBySessionNameIdentity(const dm::SessionNameIdentity& name, const SessionFound& found,
                                                     const Failure& failure)
{
  findInquiryBySessionNameIdentity(name, chain<dm::Inquiry>([this, found, failure](const SmartPtr<dm::Inquiry>& i) {
                                     findSessionByInquiry(i, found, failure);
                                   }, failure),
                                   failure);
}

// --- Local singletons made on first use

void DO_Repository::createComputerResourcesByIdentity(const dm::ComputerIdentity& computer, const Success& success,
                                                      const Failure& failure)
{
  dm::ComputerResources::createByIdentity(computer, this, success, failure);
}

void DO_Repository::createComputerResourcesByComputer(const SmartPtr<dm::Computer>& computer, const Success& success,
                                                      const Failure& failure)
{
  dm::ComputerResources::createByComputer(computer, this, success, failure);
}

SmartPtr<dm::RemoteAccess> DO_Repository::instanceOfCurrentResource(const SmartPtr<dm::Session>& session,
                                                                    const SmartPtr<dm::User>& user)
{
  if (!session) return SmartPtr<dm::RemoteAccess>();
  const std::string name = session->getAddr();
  if (const SmartPtr<dm::RemoteAccess> cached = dm::checkedCast<dm::RemoteAccess>(mLocal->find(name))) return cached;
  // The creator of the name may make another class; only a view is set up.
  const SmartPtr<dm::RemoteAccess> made = dm::checkedCast<dm::RemoteAccess>(mLocal->resolve(dm::RemoteAccess::cTypeName));
  if (!made) return made;
  mLocal->configure_w_name<dm::RemoteAccess>(made, name, session, user);
  mLocal->fireCreationDoneEvent(SmartPtr<dm::DomainObject>(made.get()));
  mLocal->add(SmartPtr<dm::DomainObject>(made.get()));
  return made;
}

SmartPtr<dm::PeriodicUpdater> DO_Repository::instanceOfPeriodicUpdater(const VersionRange& versions,
                                                                       tirem::COMPONENT_ROLE role)
{
  return mUpdaterFactory ? mUpdaterFactory->instance(versions, role) : SmartPtr<dm::PeriodicUpdater>();
}

SmartPtr<dm::PeriodicUpdater> DO_Repository::instanceOfPeriodicUpdaterWithCurrentProperties()
{
  return mUpdaterFactory ? mUpdaterFactory->instanceWithCurrentProperties() : SmartPtr<dm::PeriodicUpdater>();
}

}  // namespace application::service
