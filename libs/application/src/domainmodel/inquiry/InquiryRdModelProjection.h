#pragma once
// application::dm::InquiryRdModelProjection: the one object through which
// the client's states, views and trays look at a support request. It
// gathers around one inquiry the objects that belong to it (the client,
// the assigned and the last assigned supporter, the session with its chat,
// the chat, history and support notes, the description and a log service)
// and answers the user interface's questions at once, without waiting.
//
// Two implementations: InquiryRdModelProjectionActive follows a running
// inquiry; InquiryRdModelProjectionArchive answers from an archive entry
// and never emits an event. Consumers hold the base and tell them apart
// only through isActiveInquiry.
//
// Observers follow it through one of its seven events, through
// subscribeInquiryModelChange (which also delivers the current state at
// once) or through the domain object's change signal.
//
// Thread rule: the main thread; no locks.
#include "delegate/CallBack.h"
#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/Identity.h"
#include "domainmodel/company/CompanyAccountNameIdentity.h"
#include "domainmodel/inquiry/InquiryIdentity.h"
#include "domainmodel/log/ChatRecord.h"
#include "domainmodel/session/SessionIdentity.h"
#include "domainmodel/user/UserIdentity.h"
#include "domainmodel/values/DateTime.h"
#include "domainmodel/values/ModelEnumerations.h"

#include <cstdint>
#include <string>

namespace application::dm {

class Chat;
class Inquiry;
class InquiryDescription;
class LogEventToChatService;
class LoggedOnUser;
class Session;
class Supporter;
class User;

class InquiryRdModelProjection : public DomainObjectTraits<LocalObject>,
                                 public hx::delegate::CallBack,
                                 public DO_Shortcuts {
public:
  static constexpr const char* cTypeName = "InquiryRdModelProjection";
  static constexpr const char* cVersion = "1.0";

  using SupporterEvent = hx::delegate::signal1<const SmartPtr<Supporter>&>;
  using SessionEvent = hx::delegate::signal1<const SmartPtr<Session>&>;
  using ClientEvent = hx::delegate::signal1<const SmartPtr<LoggedOnUser>&>;
  using ChatEvent = hx::delegate::signal1<const SmartPtr<Chat>&>;
  using ModelEvent = hx::delegate::signal1<const SmartPtr<InquiryRdModelProjection>&>;

  InquiryRdModelProjection();
  ~InquiryRdModelProjection() override;

  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
  void onCreationDone() override;
  // Drops every connection in which the read model receives, then the
  // domain object's hook.
  void onShutdownBegin() override;

  virtual SmartPtr<Inquiry> inquiry() const = 0;
  // The identity of the inquiry, not of the read model.
  virtual InquiryIdentity identity() const = 0;
  virtual std::uint32_t inquiryId() const = 0;
  virtual bool isValid() const = 0;
  virtual ReasonOfInquiryCreation reasonOfCreation() const = 0;
  // Reason 1, 2 or 3; reason 4 or 5; reason 1.
  virtual bool reasonOfCreationIsAnSupportCase() const = 0;
  virtual bool reasonOfCreationIsA_Session() const = 0;
  virtual bool reasonOfCreationIsA_SupportCaseByClient() const = 0;
  virtual bool isActiveInquiry() const = 0;
  virtual bool inquiryCanBeLookedAtByUser(const SmartPtr<User>& user) const = 0;
  virtual bool hasAssignedClient() const = 0;
  virtual UserIdentity assignedClientIdentity() const = 0;
  virtual SmartPtr<LoggedOnUser> assignedClient() const = 0;
  virtual bool isAssignedClient(const SmartPtr<LoggedOnUser>& user) const = 0;
  virtual bool isClientOfInquiry(const SmartPtr<User>& user) const = 0;
  virtual bool hasAssignedSupporter() const = 0;
  virtual std::string assignedSupporterDisplayName() const = 0;
  virtual SmartPtr<Supporter> assignedSupporter() const = 0;
  virtual bool isAssignedSupporter(const SmartPtr<Supporter>& supporter) const = 0;
  virtual bool isAssignedSupporterIdentity(const SmartPtr<Supporter>& supporter) const = 0;
  virtual bool hasLastAssignedSupporter() const = 0;
  virtual SmartPtr<Supporter> lastAssignedSupporter() const = 0;
  virtual bool isReservedSupporter(const SmartPtr<Supporter>& supporter) const = 0;
  virtual std::string displayNameOfReservedSupporter() const = 0;
  virtual std::string accountNameOfReservedSupporter() const = 0;
  virtual DateTime creationTime() const = 0;
  virtual DateTime lastAssignedSessionEndTime() const = 0;
  virtual SessionIdentity assignedSessionIdentity() const = 0;
  virtual SmartPtr<Session> assignedSession() const = 0;
  virtual bool hasAssignedSession() const = 0;
  virtual SmartPtr<Chat> assignedSessionChat() const = 0;
  virtual Identity assignedChatIdentity() const = 0;
  virtual Identity assignedHistoryIdentity() const = 0;
  virtual Identity supportNotesIdentity() const = 0;
  virtual SmartPtr<Chat> assignedChat() const = 0;
  virtual SmartPtr<Chat> assignedHistory() const = 0;
  virtual SmartPtr<Chat> supportNotes() const = 0;
  virtual ChatRecord assignedChatRecords() const = 0;
  virtual ChatRecord assignedHistoryRecords() const = 0;
  virtual ChatRecord supportNotesRecords() const = 0;
  virtual bool hasAssignedChat() const = 0;
  virtual bool isMySelfInteresstedInChat(const SmartPtr<User>& user) const = 0;
  virtual SmartPtr<LogEventToChatService> logService() const = 0;
  virtual Identity inquiryDescriptionIdentity() const = 0;
  virtual SmartPtr<InquiryDescription> description() const = 0;
  virtual std::string descriptionContent() const = 0;
  virtual std::string descriptionTitle() const = 0;
  virtual std::string descriptionClientCompanyName() const = 0;
  virtual std::string descriptionClientName() const = 0;
  virtual std::string descriptionClientPhone() const = 0;
  virtual std::string descriptionClientId() const = 0;
  virtual CompanyAccountNameIdentity companyNameIdentity() const = 0;
  virtual bool isNew() const = 0;
  virtual bool isUnclaimed() const = 0;
  virtual bool isReserved() const = 0;
  virtual bool isAssigned() const = 0;
  virtual bool lostAssignedSupporter() const = 0;
  virtual bool isWithActiveRemoteAccess() const = 0;
  virtual bool isConnectedToServer() const = 0;
  virtual bool isFinished() const = 0;
  virtual bool isErased() const = 0;

  // The events; the argument is the object as the read model holds it at
  // the moment of emission (empty: dropped).
  virtual const SupporterEvent& supporterChangedEvent() const { return mSupporterChanged; }
  virtual const ClientEvent& clientChangedEvent() const { return mClientChanged; }
  virtual const SessionEvent& sessionChangedEvent() const { return mSessionChanged; }
  virtual const ChatEvent& chatChangedEvent() const { return mChatChanged; }
  virtual const ChatEvent& historyChangedEvent() const { return mHistoryChanged; }
  virtual const ChatEvent& notesChangedEvent() const { return mNotesChanged; }
  virtual const ModelEvent& inquiryModelChangedEvent() const { return mInquiryModelChanged; }

  // Connects the handler to inquiryModelChangedEvent; a new connection
  // calls it at once with the read model, one that existed already does
  // not.
  template <class T>
  void subscribeInquiryModelChange(T* receiver, void (T::*handler)(const SmartPtr<InquiryRdModelProjection>&))
  {
    if (mInquiryModelChanged.connect(receiver, handler))
      (receiver->*handler)(SmartPtr<InquiryRdModelProjection>(this));
  }

protected:
  // The eleven references, in their order of construction; only the live
  // read model fills them.
  SmartPtr<Inquiry> mInquiry;
  SmartPtr<Supporter> mAssignedSupporter;
  SmartPtr<Supporter> mLastAssignedSupporter;
  SmartPtr<LoggedOnUser> mAssignedClient;
  SmartPtr<Session> mAssignedSession;
  SmartPtr<Chat> mChat;
  SmartPtr<Chat> mSessionChat;
  SmartPtr<Chat> mHistory;
  SmartPtr<Chat> mSupportNotes;
  SmartPtr<InquiryDescription> mDescription;
  SmartPtr<LogEventToChatService> mLogService;

  SupporterEvent mSupporterChanged;
  SessionEvent mSessionChanged;
  ClientEvent mClientChanged;
  ChatEvent mChatChanged;
  ChatEvent mHistoryChanged;
  ChatEvent mNotesChanged;
  ModelEvent mInquiryModelChanged;
};

}  // namespace application::dm
