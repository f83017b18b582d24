#pragma once
// application::dm::InquiryRdModelProjectionArchive: the read model of an
// archived support case. It answers from one InquiryArchived entry: fixed
// texts, times, the state word and copies of the three chat records. Its
// object references stay empty, it never emits an event, and
// isActiveInquiry() answers false.
//
// The read model factory binds the entry once with set, before
// onCreationDone; until then (no entry) isValid() is false and every
// answer read from the entry is the empty value.
//
// Thread rule: the main thread; no locks.
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"

namespace application::dm {

class InquiryRdModelProjectionArchive : public InquiryRdModelProjection {
public:
  static constexpr const char* cTypeName = "InquiryRdModelProjectionArchive";

  InquiryRdModelProjectionArchive();
  ~InquiryRdModelProjectionArchive() override;

  std::string getType() const override { return cTypeName; }
  void onShutdownBegin() override;

  void set(const SmartPtr<InquiryArchived>& entry) { mEntry = entry; }
  const SmartPtr<InquiryArchived>& entry() const { return mEntry; }

  SmartPtr<Inquiry> inquiry() const override;
  InquiryIdentity identity() const override;
  std::uint32_t inquiryId() const override;
  bool isValid() const override { return bool(mEntry); }
  ReasonOfInquiryCreation reasonOfCreation() const override;
  bool reasonOfCreationIsAnSupportCase() const override;
  bool reasonOfCreationIsA_Session() const override;
  bool reasonOfCreationIsA_SupportCaseByClient() const override;
  bool isActiveInquiry() const override { return false; }
  bool inquiryCanBeLookedAtByUser(const SmartPtr<User>& user) const override;
  bool hasAssignedClient() const override { return false; }
  UserIdentity assignedClientIdentity() const override { return UserIdentity(); }
  SmartPtr<LoggedOnUser> assignedClient() const override;
  bool isAssignedClient(const SmartPtr<LoggedOnUser>& user) const override;
  bool isClientOfInquiry(const SmartPtr<User>& user) const override;
  bool hasAssignedSupporter() const override { return false; }
  std::string assignedSupporterDisplayName() const override;
  SmartPtr<Supporter> assignedSupporter() const override;
  bool isAssignedSupporter(const SmartPtr<Supporter>&) const override { return false; }
  bool isAssignedSupporterIdentity(const SmartPtr<Supporter>&) const override { return false; }
  bool hasLastAssignedSupporter() const override { return false; }
  SmartPtr<Supporter> lastAssignedSupporter() const override;
  bool isReservedSupporter(const SmartPtr<Supporter>& supporter) const override;
  std::string displayNameOfReservedSupporter() const override;
  std::string accountNameOfReservedSupporter() const override;
  DateTime creationTime() const override;
  DateTime lastAssignedSessionEndTime() const override;
  SessionIdentity assignedSessionIdentity() const override { return SessionIdentity(); }
  SmartPtr<Session> assignedSession() const override;
  bool hasAssignedSession() const override { return false; }
  SmartPtr<Chat> assignedSessionChat() const override;
  Identity assignedChatIdentity() const override { return Identity(); }
  Identity assignedHistoryIdentity() const override { return Identity(); }
  Identity supportNotesIdentity() const override { return Identity(); }
  SmartPtr<Chat> assignedChat() const override;
  SmartPtr<Chat> assignedHistory() const override;
  SmartPtr<Chat> supportNotes() const override;
  ChatRecord assignedChatRecords() const override;
  ChatRecord assignedHistoryRecords() const override;
  ChatRecord supportNotesRecords() const override;
  bool hasAssignedChat() const override { return false; }
  bool isMySelfInteresstedInChat(const SmartPtr<User>&) const override { return false; }
  SmartPtr<LogEventToChatService> logService() const override;
  Identity inquiryDescriptionIdentity() const override { return Identity(); }
  SmartPtr<InquiryDescription> description() const override;
  std::string descriptionContent() const override;
  std::string descriptionTitle() const override;
  std::string descriptionClientCompanyName() const override;
  std::string descriptionClientName() const override;
  std::string descriptionClientPhone() const override;
  std::string descriptionClientId() const override;
  CompanyAccountNameIdentity companyNameIdentity() const override { return CompanyAccountNameIdentity(); }
  bool isNew() const override { return hasBit(InquiryArchived::NeverAssigned); }
  bool isUnclaimed() const override { return hasBit(InquiryArchived::NeverAssigned); }
  bool isReserved() const override { return hasBit(InquiryArchived::WasOrIsAssigned); }
  bool isAssigned() const override { return false; }
  bool lostAssignedSupporter() const override { return false; }
  bool isWithActiveRemoteAccess() const override { return false; }
  bool isConnectedToServer() const override { return true; }
  bool isFinished() const override { return hasBit(InquiryArchived::Closed); }
  bool isErased() const override { return hasBit(InquiryArchived::Erased); }

private:
  bool hasBit(std::uint32_t bit) const { return mEntry && (mEntry->stateBits() & bit) != 0; }
  // The entry's text, or the empty text without an entry.
  std::string text(const std::string& (InquiryArchived::*field)() const) const;
  ChatRecord record(const ChatRecord& (InquiryArchived::*field)() const) const;

  SmartPtr<InquiryArchived> mEntry;
};

}  // namespace application::dm
