#pragma once
// application::dm::Inquiry ("Inquiry", "1.0"): one support request, a
// server-stored object whose whole state is its key/value pairs in the
// server's store; every program that found it holds a copy that the
// repository keeps current, and all read and write the same keys:
// - the supporters ("cReservedBy", "cAssignedTo" (expiring),
//   "cLastAssignedTo", "cFormerSupporter"), each an owner description;
// - description, client data, company, number, reason, times and state;
// - the chats ("AssignedChat", "AssignedHistory", "SupportNotes") and the
//   session ("AssignedRemoteAccess" (expiring), "cHasRemoteAccessOpen",
//   "SessionArchive");
// - per participant "ClientInInquiryDescription~<uuid>" and the expiring
//   "UserIdentity~<uuid>", and the session password "cPswd" (plain text, as
//   other programs read it; never logged).
// Most writes stamp "lastmodified" with the server time afterwards.
//
// Caches: the participants (client cache) and the four supporters are
// decoded from the keys on every change notification, before the change
// signal goes out, so a step of an operation already sees its own writes
// and every observer sees current caches. No other key is cached.
//
// Bad values: a stored text that is not JSON or not of the expected kind
// reads as the key's default with one warning line naming the key (never
// the value); a participant value that does not read stays out of the
// client cache. No reader fails and nothing throws out of a notification.
//
// Attendance reports go to the callbacks posted to the inquiry's thread,
// never from inside the call; an inquiry shut down or gone before a
// computer's list arrives reports nothing.
//
// Thread rule: the thread that creates it (the main thread); no locks.
#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/ServerDO.h"
#include "domainmodel/company/CompanyAccountIdentity.h"
#include "domainmodel/company/CompanyAccountNameIdentity.h"
#include "domainmodel/inquiry/ClientInInquiryDescriptions.h"
#include "domainmodel/inquiry/InquiryReasons.h"
#include "domainmodel/session/SessionIdentity.h"
#include "domainmodel/user/UserIdentity.h"
#include "domainmodel/values/DateTime.h"
#include "domainmodel/values/ModelEnumerations.h"

#include <boost/function.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace application::dm {

class Chat;
class ComputerInquiries;
class InquiryDescription;
class OwnerOfInquiryDescription;
class RemoteAccessConfigurationValue;
class Session;
class SessionArchive;
class Supporter;
class User;

// Stored under "ExplicitState" as a number; no name table.
enum ExplicitInquiryState : std::int32_t {
  InquiryOpen = 0,
  InquiryClosed = 1,
  InquiryErased = 2,
};

class Inquiry : public ServerDO, public DO_Shortcuts {
public:
  static constexpr const char* cTypeName = "Inquiry";
  static constexpr const char* cVersion = "1.0";

  // The client data entered with a support request (InquiryClientInformation.h).
  class InquiryClientInformation;

  using Done = boost::function<void()>;
  using Failure = boost::function<void(hx::ErrorID)>;
  using TextResult = boost::function<void(const std::string&)>;
  using ComputerInquiriesFound = boost::function<void(const SmartPtr<ComputerInquiries>&)>;
  using OwnerPtr = SmartPtr<OwnerOfInquiryDescription>;
  using ClientInformationPtr = SmartPtr<InquiryClientInformation>;
  using DescriptionPtr = SmartPtr<ClientInInquiryDescription>;

  // The fallbacks of the two decimal keys.
  static constexpr unsigned int cDefaultIoDevicesPolicy = 17;
  static constexpr unsigned int cDefaultSessionEndPolicy = 0;

  Inquiry();
  ~Inquiry() override;

  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
  void onCreationDone() override;
  void onShutdownBegin() override;
  // Rebuilds both caches, then announces the change.
  void notifyChange() override;

  // ---- description and client data -------------------------------------
  std::string descriptionTitle() const;
  // Writes (and stamps) only a title that differs.
  void descriptionTitle(const std::string& title);
  void set(const std::string& title) { descriptionTitle(title); }
  // Links a non-empty description object whose identity differs; stamps.
  void set(const SmartPtr<InquiryDescription>& description);
  std::string descriptionIdentity() const;
  // The client information, then the text into the description object
  // (pushed if it changed), then the link.
  void setDescriptionValues(const SmartPtr<InquiryDescription>& description, const std::string& text,
                            const ClientInformationPtr& information);
  // Empty when absent or unreadable.
  ClientInformationPtr clientInformation() const;
  // Always writes and stamps; a null value changes nothing.
  void clientInformation(const ClientInformationPtr& information);
  void set(const ClientInformationPtr& information) { clientInformation(information); }
  std::string descriptionClientCompanyName() const;
  std::string descriptionClientName() const;
  std::string descriptionClientPhone() const;
  std::string descriptionClientId() const;
  CompanyAccountNameIdentity companyNameIdentity() const;
  void set(const CompanyAccountNameIdentity& company);
  unsigned int id() const;
  void set(unsigned int number);

  // ---- linked chats: always written, always stamped ---------------------
  void chatIdentity(const SmartPtr<Chat>& chat);
  std::string chatIdentity() const { return readIdentity(cAssignedChatKey); }
  void historyIdentity(const SmartPtr<Chat>& chat);
  std::string historyIdentity() const { return readIdentity(cAssignedHistoryKey); }
  void notesIdentity(const SmartPtr<Chat>& chat);
  void set(const SmartPtr<Chat>& notes) { notesIdentity(notes); }
  std::string notesIdentity() const { return readIdentity(cSupportNotesKey); }

  // ---- times and reason ------------------------------------------------
  // No stamp.
  void creationTime(const DateTime& time);
  DateTime creationTime() const;
  // The zero time while absent.
  DateTime lastModified() const;
  // The server time in whole seconds as "lastmodified"; the same second
  // again writes nothing.
  void writeLastModified();
  ReasonOfInquiryCreation reasonOfCreation() const;
  // Writes (and stamps) only a reason that differs.
  void changeReasonOfCreation(ReasonOfInquiryCreation reason);
  void set(ReasonOfInquiryCreation reason) { changeReasonOfCreation(reason); }
  static bool reasonOfCreationIsAnSupportCase(ReasonOfInquiryCreation reason);
  static bool reasonOfCreationIsA_SupportCaseByClient(ReasonOfInquiryCreation reason);
  static bool reasonOfCreationIsA_Session(ReasonOfInquiryCreation reason);
  bool reasonOfCreationIsAnSupportCase() const { return reasonOfCreationIsAnSupportCase(reasonOfCreation()); }
  bool reasonOfCreationIsA_SupportCaseByClient() const
  {
    return reasonOfCreationIsA_SupportCaseByClient(reasonOfCreation());
  }
  bool reasonOfCreationIsA_Session() const { return reasonOfCreationIsA_Session(reasonOfCreation()); }
  ExplicitInquiryState explicitState() const;

  // ---- explicit state (InquiryState.cpp) ----------------------------------
  // An open inquiry loses its supporters and becomes closed, stamped; a
  // closed, erased or otherwise not open one stays as it is.
  void close();
  // Open again, stamped, whatever the state; the supporters stay.
  void reOpen();
  // Erased, stamped, unless erased already; supporters and session stay.
  void erase();
  // Absent or 0. A value other than 0, 1 and 2 is neither open nor erased.
  bool isOpen() const;
  bool isErased() const;

  // ---- session link (InquirySession.cpp) ----------------------------------
  // Every callback runs posted to the inquiry's thread, never inside the
  // call, and only while the inquiry lives.
  using ConfigurationPtr = SmartPtr<RemoteAccessConfigurationValue>;
  // Creates the inquiry's session (with the archived name, lock code, chat,
  // time and configuration when a session archive is stored) and assigns
  // it. A null configuration where one is needed is replaced by the
  // defaults, with one warning line. Creation failures reach `failure`
  // unchanged and write nothing.
  void startSession(const ConfigurationPtr& configuration, const SmartPtr<Supporter>& supporter,
                    const Done& success, const Failure& failure);
  void onSessionCreated(const SmartPtr<Session>& session, const Done& success);
  // Links the session: its address (expiring), the tag and the archive,
  // stamped; the session already assigned writes nothing.
  void assignSession(const SmartPtr<Session>& session);
  // Ends the assigned session through its "close"; a session that cannot
  // be found is erased from the inquiry instead (eraseSession).
  void finishSession(const Done& success, const Failure& failure);
  void onSessionFoundForClosing(const SmartPtr<Session>& session, const Done& success, const Failure& failure);
  // When `session` is the assigned one (an empty one matches an empty
  // assignment): the link goes, the end time is written, stamped. Then an
  // inquiry that is not a support case is erased, and the session is
  // destroyed by its identity, whichever it was. The error is not used.
  void eraseSession(hx::ErrorID error, const SessionIdentity& session, const Done& success, const Failure& failure);

  // ---- session keys, read side -----------------------------------------
  SessionIdentity assignedSession() const;
  bool isTaggedForHavingRemoteAccess() const;
  // What is needed to start the session again; empty when absent or
  // unreadable.
  SmartPtr<SessionArchive> sessionArchive() const;
  // The current server time while absent.
  DateTime lastAssignedSessionTime() const;
  // No stamp.
  void lastAssignedSessionTime(const DateTime& time);
  // 17 / 0 while absent, empty or not a decimal number.
  unsigned int computerIoDevicePolicyOfShowingUser() const;
  unsigned int sessionEndPolicyOfShowingUser() const;
  // No stamp.
  void setComputerIoDevicePolicyOfShowingUser(unsigned int policy);
  void setSessionEndPolicyOfShowingUser(unsigned int policy);

  // ---- participants, read side -----------------------------------------
  ClientInInquiryDescriptions getClients() const { return mClients; }
  // The participant who joined first, when available; else empty.
  UserIdentity assignedClient() const;
  DescriptionPtr find(const SmartPtr<User>& user) const { return mClients.find(user); }
  DescriptionPtr find(const UserIdentity& identity) const { return mClients.find(identity); }
  DescriptionPtr findDescription(const SmartPtr<User>& user) const { return find(user); }
  DescriptionPtr findDescription(const UserIdentity& identity) const { return find(identity); }
  ClientInInquiryDescriptions clientsWithinInquiry() const;
  bool isClientOfInquiry(const SmartPtr<User>& user) const;
  bool isClientOfInquiry(const UserIdentity& identity) const;
  // The participant's identity key is present.
  bool isAvailable(const DescriptionPtr& description) const;

  // ---- archive support and synchronisation -----------------------------
  // The persistent pairs without the four link keys ("AssignedChat",
  // "AssignedHistory", "SupportNotes", "Description").
  Values getPersistantValuesExceptIdentities() const;
  bool isAliveOnServer() const { return (syncState() & ALIVE_ON_SERVER) != 0; }
  bool isInSync() const { return syncState() == (ALIVE_ON_SERVER | CONNECTED_TO_SERVER); }

  void updateCache();
  void updateClientCache();
  void updateSupporterCache();

  // ---- supporters --------------------------------------------------------
  // Reserves for the supporter and assigns it; nothing for an empty
  // pointer or the supporter it is assigned to already.
  void overtakeInquiryBySupporter(const SmartPtr<Supporter>& supporter);
  // Nothing when that supporter holds the reservation; otherwise the
  // assignment goes, the reservation is written, the very first supporter
  // recorded once. A null description changes nothing.
  void reserveForSupporter(const OwnerPtr& owner);
  void reserveForSupporter(const SmartPtr<Supporter>& supporter);
  void reserveForSupporter(const std::string& displayName, const std::string& accountName,
                           const CompanyAccountIdentity& companyAccount);
  void unreserveSupporter();
  void unassignSupporter();
  void updateAssignedSupporter(const SmartPtr<Supporter>& supporter);
  void trySetVeryFirstSupporter(const OwnerPtr& owner);

  bool isAssigned() const { return bool(mAssigned); }
  bool isAssignedTo(const SmartPtr<Supporter>& supporter) const;
  bool isReserved() const { return bool(mReserver); }
  bool isReservedFor(const SmartPtr<Supporter>& supporter) const;
  bool isReservedFor(const UserIdentity& identity) const;
  // The reserver's account name, exactly.
  bool isReservedFor(const std::string& accountName) const;
  bool lostAssignedSupporter() const;
  bool hasLastAssignedSupporter() const { return bool(mLastAssigned); }
  bool wasOrIsAssigned() const { return bool(mVeryFirst); }
  bool isNew() const { return !wasOrIsAssigned(); }
  bool isUnclaimed() const { return !mReserver && !mAssigned; }
  OwnerPtr assignedSupporter() const { return mAssigned; }
  OwnerPtr lastAssignedSupporter() const { return mLastAssigned; }
  OwnerPtr reserver() const { return mReserver; }
  OwnerPtr veryFirstSupporter() const { return mVeryFirst; }

  // ---- attendance --------------------------------------------------------
  // Virtual: the user objects' tests drive doubles of these two.
  virtual void attendVeryFirstTime(const SmartPtr<User>& user, const Done& success, const Failure& failure);
  virtual void leaveByClientItself(const SmartPtr<User>& user, const Done& success, const Failure& failure);
  void renewAttendance(const SmartPtr<User>& user, const Done& success, const Failure& failure);
  void pauseAttendance(const SmartPtr<User>& user, LeaveInquiryReason reason, const Done& success,
                       const Failure& failure);
  void attend(const DescriptionPtr& description, const Done& success, const Failure& failure);
  void kickedBySupporter(const DescriptionPtr& description, const Done& success, const Failure& failure);
  void hasToLeaveBecauseOfConsole(const SmartPtr<User>& user, const Done& success, const Failure& failure);
  void leave(const DescriptionPtr& description, const Done& success, const Failure& failure);
  void addThisToComputerInquiries(const SmartPtr<ComputerInquiries>& list, const Done& success,
                                  const Failure& failure);
  void removeThisFromComputerInquiries(const SmartPtr<ComputerInquiries>& list, const Done& success);
  void updateUserDescription(const DescriptionPtr& description);
  void updateUserIdentity(const DescriptionPtr& description);
  void eraseUserIdentity(const DescriptionPtr& description);
  // The session password; empty while absent. Setting it does not stamp.
  std::string password() const;
  void password(const std::string& text);
  // The repository's look-up, unchanged.
  void findComputerInquiriesByUser(const SmartPtr<User>& user, const ComputerInquiriesFound& found,
                                   const Failure& failure);
  // Call at once, if set: the compact text of an empty JSON message / the error.
  static void notifySuccess(const TextResult& success);
  static void notifyFailure(const Failure& failure, hx::ErrorID error);

  // The keys.
  static constexpr const char* cAssignedToKey = "cAssignedTo";
  static constexpr const char* cLastAssignedToKey = "cLastAssignedTo";
  static constexpr const char* cFormerSupporterKey = "cFormerSupporter";
  static constexpr const char* cReservedByKey = "cReservedBy";
  static constexpr const char* cLastModifiedKey = "lastmodified";
  static constexpr const char* cClientInformationKey = "cClientInformation";
  static constexpr const char* cDescriptionTitleKey = "DescriptionTitle";
  static constexpr const char* cDescriptionKey = "Description";
  static constexpr const char* cCompanyNameIdentityKey = "CompanyNameIdentity";
  static constexpr const char* cInquiryIdKey = "InquiryId";
  static constexpr const char* cReasonOfCreationKey = "ReasonOfCreation";
  static constexpr const char* cCreationTimeKey = "CreationTime";
  static constexpr const char* cExplicitStateKey = "ExplicitState";
  static constexpr const char* cAssignedChatKey = "AssignedChat";
  static constexpr const char* cAssignedHistoryKey = "AssignedHistory";
  static constexpr const char* cSupportNotesKey = "SupportNotes";
  static constexpr const char* cAssignedRemoteAccessKey = "AssignedRemoteAccess";
  static constexpr const char* cHasRemoteAccessOpenKey = "cHasRemoteAccessOpen";
  static constexpr const char* cSessionArchiveKey = "SessionArchive";
  static constexpr const char* cEndTimeOfLastAssignedSessionKey = "cEndTimeOfLastAssignedSession";
  static constexpr const char* cIODevicesPolicyKey = "cIODevicesPolicy";
  static constexpr const char* cShowingUserEndPolicyKey = "cShowingUserEndPolicy";
  static constexpr const char* cClientDescriptionKeyPart = "ClientInInquiryDescription";
  static constexpr const char* cUserIdentityKeyPart = "UserIdentity";
  static constexpr const char* cPasswordKey = "cPswd";
  // "ClientInInquiryDescription~<uuid>" and "UserIdentity~<uuid>".
  static std::string clientDescriptionKey(const std::string& uuid);
  static std::string userIdentityKey(const std::string& uuid);

protected:
  // The JSON value under the key decoded into `out`; false (with one
  // warning per bad text) when it does not read, `out` then undefined.
  template <class T>
  bool readValue(const std::string& key, T& out) const;
  // The same for the key's text given.
  template <class T>
  bool readValue(const std::string& key, const std::string& text, T& out) const;
  template <class T>
  void writeValue(const std::string& key, const T& value);
  // The same for an application::dm::DateTime, read by its own reader.
  bool readTime(const std::string& key, DateTime& out) const;
  std::string readIdentity(const std::string& key) const;
  unsigned int readDecimal(const std::string& key, unsigned int fallback) const;

private:
  OwnerPtr readOwner(const std::string& key) const;
  void writeOwner(const std::string& key, const OwnerPtr& owner, bool expiring);
  void writeChat(const std::string& key, const SmartPtr<Chat>& chat);
  DateTime currentServerTime() const;
  // Posts the call to this inquiry's thread; it runs only while the
  // inquiry is live.
  void postReport(const boost::function<void()>& report);
  void reportDoesNotExist(const Failure& failure);
  void warnUnreadable(const std::string& key, const std::string& text, const char* what) const;

  ClientInInquiryDescriptions mClients;
  OwnerPtr mAssigned;
  OwnerPtr mLastAssigned;
  OwnerPtr mVeryFirst;
  OwnerPtr mReserver;
  // A hash of the last unreadable text of each key warned about, so that a
  // bad value is reported once, not at every notification.
  mutable std::map<std::string, std::size_t> mWarned;
};

}  // namespace application::dm
