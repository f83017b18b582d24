#include "service/private/SessionFactory.h"

#include "RandomPattern.h"
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/product/ProductVersion.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/SessionCreationHelper.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/session/SessionName.h"
#include "domainmodel/session/SessionNameIdentity.h"
#include "domainmodel/session/Taxameter.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/values/SessionIdDeEncoderPolicy.h"
#include "log/FullLog.h"
#include "rpc/RpcService.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "time/DateTime.h"

namespace application::service {

namespace {

using Found = void(const SmartPtr<dm::DomainObject>&);
using ErrorStep = void(hx::ErrorID);

// The object as a T, or empty for another class.
template <class T>
SmartPtr<T> as(const SmartPtr<dm::DomainObject>& object)
{
  return SmartPtr<T>(dynamic_cast<T*>(object.get()));
}

}  // namespace

SmartPtr<SessionFactory> SessionFactory::create(DO_Repository* repository)
{
  return SmartPtr<SessionFactory>(new SessionFactory(repository));
}

SessionFactory::SessionFactory(DO_Repository* repository) : FactoryLifeCycle(repository) {}

SessionFactory::~SessionFactory() = default;

std::string SessionFactory::createVersionEncodedSessionId(unsigned int majorVersion)
{
  return dm::SessionIdDeEncoderPolicy::createVersionEncodedSessionId(std::createUniqueNumber(cSessionNumberPattern),
                                                                     majorVersion);
}

void SessionFactory::logTraffic(const char* prefix)
{
  unsigned int sent = 0;
  unsigned int received = 0;
  if (::service::ServiceRepository* registry = services()) {
    if (const SmartPtr<::service::RpcService> rpc = registry->instance<::service::RpcService>()) {
      sent = rpc->sentMsgs();
      received = rpc->recMsgs();
    }
  }
  HX_LOG(hx::LogProfile) << prefix << hx::time::DateTime::Current().ToISO8601_w_MS(true) << ", sent: " << sent
                         << ", received: " << received << " msgs absolute.";
}

void SessionFactory::start(const SmartPtr<dm::Inquiry>& inquiry, const ConfigurationPtr& configuration,
                           const SmartPtr<dm::Supporter>& supporter, const Success& success, const Failure& failure)
{
  logTraffic(cStartLine);
  begin(success, failure);
  mInquiry = inquiry;
  mConfiguration = configuration;
  mSupporter = supporter;
}

void SessionFactory::createSession(const SmartPtr<dm::Inquiry>& inquiry, const ConfigurationPtr& configuration,
                                   const SmartPtr<dm::Supporter>& supporter, const Success& success,
                                   const Failure& failure)
{
  if (!objects() || !inquiry) return refuse(failure, objects() ? hx::hx_WrongParameter : hx::sl_ObjectIsFinishing);
  start(inquiry, configuration, supporter, success, failure);
  askForParts(nullptr, nullptr, std::string());
}

void SessionFactory::createSessionWithName(const SmartPtr<dm::Inquiry>& inquiry, const ConfigurationPtr& configuration,
                                           const dm::SessionNameIdentity& name, const std::string& lockCode,
                                           const dm::Identity& chat, const dm::DateTime& creation,
                                           const SmartPtr<dm::Supporter>& supporter, const Success& success,
                                           const Failure& failure)
{
  if (!objects() || !inquiry) return refuse(failure, objects() ? hx::hx_WrongParameter : hx::sl_ObjectIsFinishing);
  start(inquiry, configuration, supporter, success, failure);
  mCreationTime = creation;
  askForParts(&chat, &name, lockCode);
}

void SessionFactory::askForParts(const dm::Identity* foundChat, const dm::SessionNameIdentity* name,
                                 const std::string& lockCode)
{
  using Self = SessionFactory;
  DO_Repository* facade = objects();
  beginParts(&Self::onAllObjsFound, &Self::onFailure);
  facade->findChat(dm::Identity(mInquiry->historyIdentity()), part(&Self::onInquiryChatFound), partFailed());
  facade->findChat(dm::Identity(mInquiry->notesIdentity()), part(&Self::onNotesChatFound), partFailed());
  if (foundChat)
    facade->findChat(*foundChat, part(&Self::onSessionChatCreated), partFailed());
  else
    facade->createChat(part(&Self::onSessionChatCreated), partFailed());
  const Success account = part(&Self::setCompanyAccount);
  facade->findCompanyAccountOfSupporter(
      mSupporter, [account](const SmartPtr<dm::CompanyAccount>& found) { account(SmartPtr<dm::DomainObject>(found.get())); },
      partFailed());
  if (name)
    findAndCreateFreeSessionName(std::string(*name), lockCode, part(&Self::onSessionOnServerCreated), partFailed());
  else
    findAndCreateFreeSessionName(part(&Self::onSessionOnServerCreated), partFailed());
  partsAsked();
}

void SessionFactory::onInquiryChatFound(const SmartPtr<dm::DomainObject>& chat) { mHistoryChat = as<dm::Chat>(chat); }

void SessionFactory::onNotesChatFound(const SmartPtr<dm::DomainObject>& chat) { mNotesChat = as<dm::Chat>(chat); }

void SessionFactory::onSessionChatCreated(const SmartPtr<dm::DomainObject>& chat) { mSessionChat = as<dm::Chat>(chat); }

void SessionFactory::setCompanyAccount(const SmartPtr<dm::DomainObject>& account)
{
  mCompanyAccount = as<dm::CompanyAccount>(account);
}

void SessionFactory::onSessionOnServerCreated(const SmartPtr<dm::DomainObject>& name)
{
  mSessionName = as<dm::SessionName>(name);
}

void SessionFactory::createAndSafeSessionNameLockCode() { mSessionNameLockCode = std::createUID(cLockCodePattern); }

unsigned int SessionFactory::majorVersion()
{
  const SmartPtr<dm::ProductVersion> version = objects()->instanceOfProductVersion();
  return version ? static_cast<unsigned int>(version->majorVersion()) : 0u;
}

void SessionFactory::findAndCreateFreeSessionName(const Success& success, const Failure& failure)
{
  createAndSafeSessionNameLockCode();
  const std::string number = createVersionEncodedSessionId(majorVersion());
  findAndCreateFreeSessionName(dm::Identity::createIdentifier(dm::SessionName::cTypeName, number),
                               mSessionNameLockCode, success, failure);
}

void SessionFactory::findAndCreateFreeSessionName(const std::string& name, const std::string& lockCode,
                                                  const Success& success, const Failure& failure)
{
  ServerDO_Repository* server = objects()->serverDO_Repo();
  if (!server) return onSessionNameCreationError(hx::sl_WrongState, success, failure);
  mSessionNameLockCode = lockCode;
  ++mAttempts;
  server->create(dm::Identity(name), lockCode, success,
                 bindStep<ErrorStep>(&SessionFactory::onSessionNameCreationError, success, failure));
}

void SessionFactory::onSessionNameCreationError(hx::ErrorID error, const Success& success, const Failure& failure)
{
  // Only a taken number is worth another one, and only so often: a store
  // that refuses every name would keep the main thread spinning.
  if (error == hx::dl_WrongLockCode && mAttempts < cMaxSessionNameAttempts)
    return findAndCreateFreeSessionName(success, failure);
  if (failure) failure(error);
}

void SessionFactory::onAllObjsFound()
{
  // A part that came as another class counts as missing.
  if (!mHistoryChat || !mNotesChat || !mSessionChat || !mCompanyAccount || !mSessionName)
    return onFailure(hx::sl_WrongType);
  DO_Repository* facade = objects();
  const SmartPtr<dm::LogEventToChatService> logToChat = facade->createLocalSingleton<dm::LogEventToChatService>(
      dm::LogEventToChatService::ChatPair(mHistoryChat, mSessionChat));
  const SmartPtr<dm::Taxameter> meter = facade->createDistributed<dm::Taxameter>();
  const SmartPtr<dm::SessionCreationHelper> helper = dm::SessionCreationHelper::create(
      mSupporter, meter, logToChat, mInquiry, mConfiguration, mNotesChat, mSessionName->sessionNameIdentity(),
      mSessionNameLockCode, mCompanyAccount->guestFinishSplashScreen(), mCreationTime);
  const SmartPtr<dm::SessionImpl> session =
      facade->createDistributed<dm::SessionImpl>(helper, dm::SessionImpl::ChatPair(mHistoryChat, mSessionChat));
  if (!session) return onFailure(hx::sl_WrongState);
  mSessionName->set(mInquiry);
  logTraffic(cDoneLine);
  release();
  succeed(SmartPtr<dm::DomainObject>(session.get()));
}

void SessionFactory::onFailure(hx::ErrorID error)
{
  hx::merge(&mLastError, error);
  release();
  fail(mLastError);
}

void SessionFactory::release()
{
  mSupporter.reset();
  mSessionChat.reset();
  mHistoryChat.reset();
  mNotesChat.reset();
  mCompanyAccount.reset();
  mInquiry.reset();
  mSessionName.reset();
  mConfiguration.reset();
}

void SessionFactory::destroy(const SmartPtr<dm::Session>& session, const Done& success, const Failure& failure)
{
  if (!objects() || !session) return refuse(failure, objects() ? hx::hx_WrongParameter : hx::sl_ObjectIsFinishing);
  // Another program's session: its owner takes it apart. Removing its
  // name and chat from here would pull them from under the running
  // session, so the refusal is the only answer.
  if (session->isForeign()) return refuse(failure, hx::sl_WrongState);
  const dm::SessionImpl* impl = dynamic_cast<const dm::SessionImpl*>(session.get());
  const SmartPtr<dm::Taxameter> meter = impl ? impl->taxameter() : SmartPtr<dm::Taxameter>();
  const dm::Identity chat(session->sessionChatIdentity());
  const dm::Identity name(std::string(session->sessionNameIdentity()));
  session->onShutdownBegin();
  // Counted by the job itself like a creation's parts: a removal still
  // under way when the facade ends must not keep the caller's callbacks,
  // whose chain reaches back to the program's link that holds the removal.
  begin(success, failure);
  beginParts(&SessionFactory::onRemoved, &SessionFactory::onRemovalFailed);
  DO_Repository* facade = objects();
  // A session without a meter has none to remove.
  if (meter) facade->removeDistributedDO(SmartPtr<dm::DistributedDO_Base>(meter.get()), partDone(), partFailed());
  facade->removeDistributedDO(SmartPtr<dm::DistributedDO_Base>(session.get()), partDone(), partFailed());
  facade->destroyChatByIdentity(chat, partDone(), partFailed());
  facade->removeServerDOs(std::deque<dm::Identity>{name}, partDone(), partFailed());
  partsAsked();
}

void SessionFactory::onRemoved() { succeed(); }

void SessionFactory::onRemovalFailed(hx::ErrorID error) { fail(error); }

}  // namespace application::service
