#include "domainmodel/inquiry/InquiryRdModelProjectionArchive.h"

#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/Supporter.h"

namespace application::dm {

InquiryRdModelProjectionArchive::InquiryRdModelProjectionArchive() = default;

InquiryRdModelProjectionArchive::~InquiryRdModelProjectionArchive()
{
  disconnect_all();
  if (!isShutdownBegun()) InquiryRdModelProjection::onShutdownBegin();
  mEntry.reset();
}

void InquiryRdModelProjectionArchive::onShutdownBegin()
{
  disconnect_all();
  InquiryRdModelProjection::onShutdownBegin();
}

std::string InquiryRdModelProjectionArchive::text(const std::string& (InquiryArchived::*field)() const) const
{
  return mEntry ? ((*mEntry).*field)() : std::string();
}

ChatRecord InquiryRdModelProjectionArchive::record(const ChatRecord& (InquiryArchived::*field)() const) const
{
  return mEntry ? ((*mEntry).*field)() : ChatRecord();
}

SmartPtr<Inquiry> InquiryRdModelProjectionArchive::inquiry() const { return SmartPtr<Inquiry>(); }

InquiryIdentity InquiryRdModelProjectionArchive::identity() const
{
  return mEntry ? InquiryIdentity(mEntry->identity()) : InquiryIdentity();
}

std::uint32_t InquiryRdModelProjectionArchive::inquiryId() const { return mEntry ? mEntry->inquiryId() : 0; }

ReasonOfInquiryCreation InquiryRdModelProjectionArchive::reasonOfCreation() const
{
  return mEntry ? static_cast<ReasonOfInquiryCreation>(mEntry->reasonOfCreation()) : Unknown_Reason;
}

bool InquiryRdModelProjectionArchive::reasonOfCreationIsAnSupportCase() const
{
  return Inquiry::reasonOfCreationIsAnSupportCase(reasonOfCreation());
}

bool InquiryRdModelProjectionArchive::reasonOfCreationIsA_Session() const
{
  return Inquiry::reasonOfCreationIsA_Session(reasonOfCreation());
}

bool InquiryRdModelProjectionArchive::reasonOfCreationIsA_SupportCaseByClient() const
{
  return Inquiry::reasonOfCreationIsA_SupportCaseByClient(reasonOfCreation());
}

bool InquiryRdModelProjectionArchive::inquiryCanBeLookedAtByUser(const SmartPtr<User>&) const { return !isErased(); }

SmartPtr<LoggedOnUser> InquiryRdModelProjectionArchive::assignedClient() const { return SmartPtr<LoggedOnUser>(); }

bool InquiryRdModelProjectionArchive::isAssignedClient(const SmartPtr<LoggedOnUser>& user) const
{
  return user && mEntry && mEntry->descriptionClientName() == user->displayName();
}

bool InquiryRdModelProjectionArchive::isClientOfInquiry(const SmartPtr<User>& user) const
{
  return user && mEntry && mEntry->descriptionClientName() == user->displayName();
}

std::string InquiryRdModelProjectionArchive::assignedSupporterDisplayName() const
{
  return text(&InquiryArchived::displayNameOfReservedSupporter);
}

SmartPtr<Supporter> InquiryRdModelProjectionArchive::assignedSupporter() const { return SmartPtr<Supporter>(); }

SmartPtr<Supporter> InquiryRdModelProjectionArchive::lastAssignedSupporter() const { return SmartPtr<Supporter>(); }

bool InquiryRdModelProjectionArchive::isReservedSupporter(const SmartPtr<Supporter>& supporter) const
{
  return supporter && mEntry && mEntry->accountNameOfReservedSupporter() == supporter->accountName();
}

std::string InquiryRdModelProjectionArchive::displayNameOfReservedSupporter() const
{
  return text(&InquiryArchived::displayNameOfReservedSupporter);
}

std::string InquiryRdModelProjectionArchive::accountNameOfReservedSupporter() const
{
  return text(&InquiryArchived::accountNameOfReservedSupporter);
}

DateTime InquiryRdModelProjectionArchive::creationTime() const { return mEntry ? mEntry->creationTime() : DateTime(); }

DateTime InquiryRdModelProjectionArchive::lastAssignedSessionEndTime() const
{
  return mEntry ? mEntry->lastAssignedSessionEndTime() : DateTime();
}

SmartPtr<Session> InquiryRdModelProjectionArchive::assignedSession() const { return SmartPtr<Session>(); }

SmartPtr<Chat> InquiryRdModelProjectionArchive::assignedSessionChat() const { return SmartPtr<Chat>(); }

SmartPtr<Chat> InquiryRdModelProjectionArchive::assignedChat() const { return SmartPtr<Chat>(); }

SmartPtr<Chat> InquiryRdModelProjectionArchive::assignedHistory() const { return SmartPtr<Chat>(); }

SmartPtr<Chat> InquiryRdModelProjectionArchive::supportNotes() const { return SmartPtr<Chat>(); }

ChatRecord InquiryRdModelProjectionArchive::assignedChatRecords() const
{
  return record(&InquiryArchived::assignedChatRecords);
}

ChatRecord InquiryRdModelProjectionArchive::assignedHistoryRecords() const
{
  return record(&InquiryArchived::assignedHistoryRecords);
}

ChatRecord InquiryRdModelProjectionArchive::supportNotesRecords() const
{
  return record(&InquiryArchived::supportNotesRecords);
}

SmartPtr<LogEventToChatService> InquiryRdModelProjectionArchive::logService() const
{
  return SmartPtr<LogEventToChatService>();
}

SmartPtr<InquiryDescription> InquiryRdModelProjectionArchive::description() const
{
  return SmartPtr<InquiryDescription>();
}

std::string InquiryRdModelProjectionArchive::descriptionContent() const
{
  return text(&InquiryArchived::descriptionContent);
}

std::string InquiryRdModelProjectionArchive::descriptionTitle() const
{
  return text(&InquiryArchived::descriptionTitle);
}

std::string InquiryRdModelProjectionArchive::descriptionClientCompanyName() const
{
  return text(&InquiryArchived::descriptionClientCompanyName);
}

std::string InquiryRdModelProjectionArchive::descriptionClientName() const
{
  return text(&InquiryArchived::descriptionClientName);
}

std::string InquiryRdModelProjectionArchive::descriptionClientPhone() const
{
  return text(&InquiryArchived::descriptionClientPhone);
}

std::string InquiryRdModelProjectionArchive::descriptionClientId() const
{
  return text(&InquiryArchived::descriptionClientId);
}

}  // namespace application::dm
