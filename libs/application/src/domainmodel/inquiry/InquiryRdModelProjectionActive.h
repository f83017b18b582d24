#pragma once
// application::dm::InquiryRdModelProjectionActive: the read model of a
// running inquiry. It holds the inquiry and binds, one by one, the objects
// its keys name (assigned and last assigned supporter, client, session
// with its chat, description); the chat, history and support notes come
// from the factory and stay for the model's whole life. Every change of
// the inquiry brings the bindings in line with its keys, copies the values
// the user interface shows and raises one change notification when one of
// them changed.
//
// Finds run through the repository facade and answer later. Answers of
// successive updates may overlap and arrive in any order, so a find's
// answer (found or failed) is applied only while the inquiry still names
// the object it asked for; a stale one is dropped.
//
// Without an inquiry (and for a record query without its chat) every
// query answers the empty value: the empty text, false, 0 or an empty
// record; isFinished() answers true.
//
// Thread rule: the main thread; no locks.
#include "domainmodel/inquiry/InquiryRdModelProjection.h"

#include <cstdint>
#include <string>
#include <utility>

namespace application::dm {

class InquiryRdModelProjectionActive : public InquiryRdModelProjection {
public:
  static constexpr const char* cTypeName = "InquiryRdModelProjectionActive";
  using ChatPair = std::pair<SmartPtr<Chat>, SmartPtr<Chat>>;

  InquiryRdModelProjectionActive();
  ~InquiryRdModelProjectionActive() override;

  std::string getType() const override { return cTypeName; }
  // Makes the log service over (history, chat) as bound now.
  void onCreationDone() override;
  // The read model's notification: inquiryModelChangedEvent, then the
  // domain object's change signal.
  void notifyChange() override;

  // Configuration, by the factory in this order.
  void set(const SmartPtr<Inquiry>& inquiry);
  void set(const ChatPair& chatAndHistory);
  void set(const SmartPtr<LoggedOnUser>& client);
  void set(const SmartPtr<Supporter>& supporter);
  void set(const SmartPtr<Session>& session);
  void set(const SmartPtr<InquiryDescription>& description);
  void set(const SmartPtr<Chat>& supportNotes);

  SmartPtr<Inquiry> inquiry() const override { return mInquiry; }
  InquiryIdentity identity() const override;
  std::uint32_t inquiryId() const override;
  bool isValid() const override { return bool(mInquiry); }
  ReasonOfInquiryCreation reasonOfCreation() const override { return mReasonOfCreation; }
  bool reasonOfCreationIsAnSupportCase() const override;
  bool reasonOfCreationIsA_Session() const override;
  bool reasonOfCreationIsA_SupportCaseByClient() const override;
  bool isActiveInquiry() const override { return true; }
  bool inquiryCanBeLookedAtByUser(const SmartPtr<User>& user) const override;
  bool hasAssignedClient() const override;
  UserIdentity assignedClientIdentity() const override;
  SmartPtr<LoggedOnUser> assignedClient() const override { return mAssignedClient; }
  bool isAssignedClient(const SmartPtr<LoggedOnUser>& user) const override;
  bool isClientOfInquiry(const SmartPtr<User>& user) const override;
  bool hasAssignedSupporter() const override;
  std::string assignedSupporterDisplayName() const override;
  SmartPtr<Supporter> assignedSupporter() const override { return mAssignedSupporter; }
  bool isAssignedSupporter(const SmartPtr<Supporter>& supporter) const override;
  bool isAssignedSupporterIdentity(const SmartPtr<Supporter>& supporter) const override;
  bool hasLastAssignedSupporter() const override;
  SmartPtr<Supporter> lastAssignedSupporter() const override { return mLastAssignedSupporter; }
  bool isReservedSupporter(const SmartPtr<Supporter>& supporter) const override;
  std::string displayNameOfReservedSupporter() const override;
  std::string accountNameOfReservedSupporter() const override;
  DateTime creationTime() const override { return mCreationTime; }
  DateTime lastAssignedSessionEndTime() const override { return mLastSessionEndTime; }
  SessionIdentity assignedSessionIdentity() const override;
  SmartPtr<Session> assignedSession() const override { return mAssignedSession; }
  bool hasAssignedSession() const override { return bool(mAssignedSession); }
  SmartPtr<Chat> assignedSessionChat() const override { return mSessionChat; }
  Identity assignedChatIdentity() const override;
  Identity assignedHistoryIdentity() const override;
  Identity supportNotesIdentity() const override;
  SmartPtr<Chat> assignedChat() const override { return mChat; }
  SmartPtr<Chat> assignedHistory() const override { return mHistory; }
  SmartPtr<Chat> supportNotes() const override { return mSupportNotes; }
  ChatRecord assignedChatRecords() const override;
  ChatRecord assignedHistoryRecords() const override;
  ChatRecord supportNotesRecords() const override;
  bool hasAssignedChat() const override { return bool(mChat); }
  bool isMySelfInteresstedInChat(const SmartPtr<User>& user) const override;
  SmartPtr<LogEventToChatService> logService() const override { return mLogService; }
  Identity inquiryDescriptionIdentity() const override;
  SmartPtr<InquiryDescription> description() const override { return mDescription; }
  std::string descriptionContent() const override;
  std::string descriptionTitle() const override { return mDescriptionTitle; }
  std::string descriptionClientCompanyName() const override { return mClientCompanyName; }
  std::string descriptionClientName() const override { return mClientName; }
  std::string descriptionClientPhone() const override { return mClientPhone; }
  std::string descriptionClientId() const override { return mClientId; }
  CompanyAccountNameIdentity companyNameIdentity() const override;
  bool isNew() const override;
  bool isUnclaimed() const override { return !isReserved() && !isAssigned(); }
  bool isReserved() const override;
  bool isAssigned() const override { return bool(mAssignedSupporter); }
  bool lostAssignedSupporter() const override;
  bool isWithActiveRemoteAccess() const override { return bool(mAssignedSession); }
  bool isConnectedToServer() const override;
  bool isFinished() const override { return mExplicitState != 0; }
  bool isErased() const override { return mExplicitState == 2; }

  // The handlers, called only through the model's own connections.
  void onInquiryChange();
  void onClientChange();
  void onSupporterChange();
  void onSessionChange();
  void onChatChange();
  void onHistoryChange();
  void onSupportNotesChange();
  void onDummyChanger() {}

private:
  // Which object of the inquiry a find asked for; its answer is applied
  // only while the inquiry still names `wanted` there.
  enum class Named { AssignedSupporter, LastAssignedSupporter, Client, Session, Description };
  bool stillNames(Named what, const std::string& wanted) const;

  void followSupporter();
  void followLastSupporter();
  void followClient();
  void followSession();
  void followDescription();
  bool copyValues();

  DateTime mCreationTime;
  DateTime mLastSessionEndTime;
  std::string mDescriptionText;
  std::string mClientCompanyName;
  std::string mClientName;
  std::string mClientPhone;
  std::string mDescriptionTitle;
  std::string mClientId;
  ReasonOfInquiryCreation mReasonOfCreation = Unknown_Reason;
  std::int32_t mExplicitState = -1;
};

}  // namespace application::dm
