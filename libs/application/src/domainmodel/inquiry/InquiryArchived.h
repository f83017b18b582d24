#pragma once
// application::dm::InquiryArchived ("InquiryArchived", "1.1"): the archive
// entry of a finished support case, a value held through SmartPtr and
// stored only as one compressed entry of the company's InquiriesArchive.
// It keeps what a supporter needs to look at the case after the live
// inquiry has gone: the client's data, the reserving supporter, identity,
// number, times, reason and a state word, the three chat records, the
// description text and the inquiry's own stored pairs (used to restore
// it; the session password "cPswd" among them, so a restored case keeps
// it: no log line ever shows these values).
//
// Stored form, one complex value "InquiryArchived": the version, then the
// fields in the order of the members below up to the end time, which a
// reader takes only from "1.1" on (or for the any-version). The client
// identification is not stored: an entry read back has it empty.
// deserialize throws the message's errors on a text that breaks off or
// holds the wrong kinds; the archive then skips the entry.
//
// State word: 1 (never assigned) or 2 (was or is assigned), combined with
// 0 (open), 4 (closed) or 8 (erased; never 12).
//
// Thread rule: the main thread; no locks.
#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/log/ChatRecord.h"
#include "domainmodel/values/DateTime.h"

#include <boost/function.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace sl {
class Message;
}

namespace application::service {
class DO_Repository;
}

namespace application::dm {

class Inquiry;
class InquiryRdModelProjection;

class InquiryArchived : public DomainObject, public DO_Shortcuts {
public:
  static constexpr const char* cTypeName = "InquiryArchived";
  static constexpr const char* cVersion = "1.1";

  enum StateBits : std::uint32_t {
    NeverAssigned = 1,
    WasOrIsAssigned = 2,
    Closed = 4,
    Erased = 8,
  };

  using Values = std::map<std::string, std::string>;
  using Created = boost::function<void(const SmartPtr<InquiryArchived>&)>;
  using Failure = boost::function<void(hx::ErrorID)>;

  InquiryArchived();
  ~InquiryArchived() override;

  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }

  // Asks the repository for a live read model of the inquiry and reports
  // the entry made from it; a read model that fails reports the
  // repository's error (when `failure` is set) and makes nothing.
  static void create(const Created& success, const Failure& failure, service::DO_Repository* repository,
                     const SmartPtr<Inquiry>& inquiry);
  // The entry of the inquiry; without a read model the records, the
  // description text and the stored pairs stay empty. A null inquiry
  // gives the initial entry.
  static SmartPtr<InquiryArchived> createArchive(const SmartPtr<InquiryRdModelProjection>& model,
                                                 const SmartPtr<Inquiry>& inquiry);
  // Writes the three records, then the description text (pushed to the
  // server if it changed), then the stored pairs into the objects of the
  // read model of a recreated inquiry; an object the model lacks is
  // skipped.
  void dearchive(const SmartPtr<InquiryRdModelProjection>& model) const;

  void serialize(sl::Message& message) const;
  void deserialize(sl::Message& message);

  const std::string& identity() const { return mIdentity; }
  const DateTime& creationTime() const { return mCreationTime; }
  const std::string& descriptionClientName() const { return mDescriptionClientName; }
  const std::string& displayNameOfReservedSupporter() const { return mDisplayNameOfReservedSupporter; }
  const std::string& descriptionTitle() const { return mDescriptionTitle; }
  std::uint32_t inquiryId() const { return mInquiryId; }
  std::uint32_t reasonOfCreation() const { return mReasonOfCreation; }
  std::uint32_t stateBits() const { return mStateBits; }
  const std::string& accountNameOfReservedSupporter() const { return mAccountNameOfReservedSupporter; }
  const std::string& descriptionClientCompanyName() const { return mDescriptionClientCompanyName; }
  const std::string& descriptionClientPhone() const { return mDescriptionClientPhone; }
  const ChatRecord& assignedChatRecords() const { return mAssignedChatRecords; }
  const ChatRecord& assignedHistoryRecords() const { return mAssignedHistoryRecords; }
  const ChatRecord& supportNotesRecords() const { return mSupportNotesRecords; }
  const Values& persistantValues() const { return mPersistantValues; }
  const std::string& descriptionContent() const { return mDescriptionContent; }
  const DateTime& lastAssignedSessionEndTime() const { return mLastAssignedSessionEndTime; }
  const std::string& descriptionClientId() const { return mDescriptionClientId; }

private:
  std::string mIdentity;
  DateTime mCreationTime;
  std::string mDescriptionClientName;
  std::string mDisplayNameOfReservedSupporter;
  std::string mDescriptionTitle;
  std::uint32_t mInquiryId = 0;
  std::uint32_t mReasonOfCreation = 0;
  std::uint32_t mStateBits = 0;
  std::string mAccountNameOfReservedSupporter;
  std::string mDescriptionClientCompanyName;
  std::string mDescriptionClientPhone;
  ChatRecord mAssignedChatRecords;
  ChatRecord mAssignedHistoryRecords;
  ChatRecord mSupportNotesRecords;
  Values mPersistantValues;
  std::string mDescriptionContent;
  DateTime mLastAssignedSessionEndTime;
  std::string mDescriptionClientId;
};

}  // namespace application::dm
