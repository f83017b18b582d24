#include "domainmodel/inquiry/InquiryAbstractValue.h"

#include "TextConversion.h"
#include "delegate/bind_w_args.h"
#include "domainmodel/SyncDO_Callbacks.h"
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/session/Taxameter.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/StoredVersion.h"
#include "domainmodel/user/Supporter.h"
#include "network/SupporterDescriptionValue.h"
#include "presentation/AsJsonString.h"
#include "presentation/JsonMessage.h"
#include "presentation/MessageScopes.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "service/DO_Repository.h"
#include "threading/Post.h"

#include <exception>
#include <limits>

namespace application::dm {
namespace {

using Record = sl::RpcProperty<SmartPtr<InquiryAbstractValue>>;

void writeTime(sl::Message& message, const DateTime& time)
{
  message.WriteDateTime(static_cast<const hx::time::DateTime&>(time));
}

void readTime(sl::Message& message, DateTime& time)
{
  hx::time::DateTime read;
  message.ReadDateTime(read);
  time = DateTime(read);
}

// The supporter's picture key: an administrator of this computer's own
// company is found under the account and the address, any other supporter
// under the address alone.
std::string avatarIdOf(const Supporter& supporter)
{
  if ((static_cast<std::uint32_t>(supporter.supporterRole()) & ::service::localAdmin) != 0)
    return Label_w_Gravatar::createAvatarObjectID(supporter.companyAccountNameIdentity().name(), supporter.email());
  return supporter.email();
}

}  // namespace

InquiryAbstractValue::InquiryAbstractValue() = default;

InquiryAbstractValue::~InquiryAbstractValue() { disconnect_all(); }

void InquiryAbstractValue::createFrom(const Receiver& receiver, service::DO_Repository* repository,
                                      const SmartPtr<InquiryRdModelProjection>& model)
{
  const SmartPtr<InquiryAbstractValue> summary(new InquiryAbstractValue());
  if (const SmartPtr<LocalComputer> computer = repository->instance<LocalComputer>()) {
    if (const SmartPtr<LoggedOnUser> user = computer->loggedOnUserPtr()) summary->clientDisplayName = user->displayName();
  }
  summary->reasonOfCreation = model->reasonOfCreation();
  summary->creationTime = model->creationTime();
  summary->lastSessionEndTime = model->lastAssignedSessionEndTime();
  summary->chatRecord = model->assignedChatRecords();
  summary->historyRecord = model->assignedHistoryRecords();

  // The read model keeps its last assigned supporter bound after a close
  // has removed the inquiry's assignment keys, which happens before the
  // case reads finished: asking whether one is assigned now would leave a
  // summary made at the end of a case without its supporter.
  if (const SmartPtr<Supporter> supporter = model->lastAssignedSupporter()) {
    summary->supporterName = supporter->displayName();
    summary->supporterEmail = supporter->email();
    summary->supporterTelefon = supporter->phone();
    summary->supporterAvatarId = avatarIdOf(*supporter);
    summary->hasSupporter = true;
  }

  const SmartPtr<SyncDO_Callbacks> join(new SyncDO_Callbacks(
      [summary, receiver] { summary->onCreationDone(hx::NoError, receiver, summary); },
      [summary, receiver](hx::ErrorID error) { summary->onCreationDone(error, receiver, summary); }));

  // The session goes before the case is finished (a close erases it
  // first); the end page then comes from the company account, as the
  // session factory took it from there, and the support time stays 0.
  if (model->hasAssignedSession()) {
    const SmartPtr<Session> bound = model->assignedSession();
    if (const auto* session = dynamic_cast<const SessionImpl*>(bound.get())) {
      summary->guestEndSplashScreenUrl = session->guestEndSplashScreenUrl();
      repository->findDistributed(session->taxameterIdentity(),
                                  join->bindSuccess([summary](const SmartPtr<DomainObject>& found) {
                                    summary->setElapsedSeconds(
                                        SmartPtr<Taxameter>(dynamic_cast<Taxameter*>(found.get())));
                                  }),
                                  join->bindError());
    }
  } else {
    summary->mEndPageFromCompany = true;
  }
  repository->findCompanyAccountFromCompanyAccountNameIdentity(
      model->companyNameIdentity(), join->bindSuccess([summary](const SmartPtr<DomainObject>& found) {
        summary->setCompanyProperties(SmartPtr<CompanyAccount>(dynamic_cast<CompanyAccount*>(found.get())));
      }),
      join->bindError());
}

void InquiryAbstractValue::onCreationDone(hx::ErrorID, const Receiver& receiver,
                                          const SmartPtr<InquiryAbstractValue>& summary)
{
  if (!receiver) return;
  // Queued, so that a look-up answering inside its call still never calls
  // the receiver from inside createFrom.
  hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
      hx::delegate::bind_w_args(boost::function<void()>([receiver, summary] { receiver(summary); }))));
}

void InquiryAbstractValue::setElapsedSeconds(const SmartPtr<Taxameter>& meter)
{
  if (!meter) return;
  const std::int64_t seconds = meter->elapsedSeconds();
  if (seconds <= 0) {
    elapsedSeconds = 0;
  } else if (seconds > std::numeric_limits<std::uint32_t>::max()) {
    elapsedSeconds = std::numeric_limits<std::uint32_t>::max();
  } else {
    elapsedSeconds = static_cast<std::uint32_t>(seconds);
  }
}

void InquiryAbstractValue::setCompanyProperties(const SmartPtr<CompanyAccount>& account)
{
  if (!account) return;
  companyEmail = account->email();
  companyName = account->name();
  clientModulColor = account->guestModulColor();
  clientModulTextColor = account->guestModulTextColor();
  companyAccountName = account->companyAccountNameIdentity().name();
  if (mEndPageFromCompany) guestEndSplashScreenUrl = account->guestFinishSplashScreen();
  hasCompany = true;
}

void InquiryAbstractValue::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope complex(message, cTypeName);
  message.WriteString(getVersion());
  for (const std::string* text : {&clientDisplayName, &supporterName, &supporterEmail, &supporterTelefon,
                                  &companyEmail, &companyName, &clientModulColor, &clientModulTextColor})
    message.WriteString(*text);
  guestEndSplashScreenUrl.serialize(message);
  chatRecord.serialize(message);
  historyRecord.serialize(message);
  message.WriteUnsignedInt(elapsedSeconds);
  for (const bool flag : {showSupporterPicture, showChat, showHistory, hasSupporter, hasCompany})
    message.WriteBool(flag);
  message.WriteString(hx::toString(reasonOfCreation));
  writeTime(message, creationTime);
  writeTime(message, lastSessionEndTime);
  message.WriteString(supporterAvatarId);
  message.WriteString(companyAccountName);
}

void InquiryAbstractValue::deserialize(sl::Message& message)
{
  sl::ReadComplexTypeScope complex(message);
  std::string version;
  message.ReadString(version);
  const StoredVersion stored(version);
  for (std::string* text : {&clientDisplayName, &supporterName, &supporterEmail, &supporterTelefon, &companyEmail,
                            &companyName, &clientModulColor, &clientModulTextColor})
    message.ReadString(*text);
  guestEndSplashScreenUrl.deserialize(message);
  chatRecord.deserialize(message);
  historyRecord.deserialize(message);
  message.ReadUnsignedInt(elapsedSeconds);
  for (bool* flag : {&showSupporterPicture, &showChat, &showHistory, &hasSupporter, &hasCompany})
    message.ReadBool(*flag);
  if (stored.carries("1.1")) {
    std::string reason;
    message.ReadString(reason);
    reasonOfCreation = hx::fromString<ReasonOfInquiryCreation>(reason, Unknown_Reason, Unknown_Reason);
  }
  if (stored.carries("1.2")) readTime(message, creationTime);
  if (stored.carries("1.3")) readTime(message, lastSessionEndTime);
  if (stored.carries("1.4")) message.ReadString(supporterAvatarId);
  if (stored.carries("1.5")) message.ReadString(companyAccountName);
}

SmartPtr<InquiryAbstractValue> InquiryAbstractValue::createFromJson(const std::string& json)
{
  SmartPtr<InquiryAbstractValue> summary;
  try {
    sl::JsonMessage message;
    message.reset(json);
    sl::detail::readWith(Record::getStaticTypeInfo(), &summary, message);
  } catch (const std::exception&) {
    // Other processes write the settings store too: a text that is no
    // summary's is skipped by the callers, never half read.
    return SmartPtr<InquiryAbstractValue>();
  }
  return summary;
}

std::string InquiryAbstractValue::asJson(const SmartPtr<InquiryAbstractValue>& summary)
{
  return sl::asJsonString(summary);
}

}  // namespace application::dm
