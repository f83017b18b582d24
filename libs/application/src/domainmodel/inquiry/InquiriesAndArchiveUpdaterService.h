#pragma once
// application::dm::InquiriesAndArchiveUpdaterService
// ("InquiriesAndArchiveUpdaterService", "1.0"): one pass, for one supporter
// of one company, over the company's active inquiries. It archives every
// closed support case (and takes it off the list once the workmates' log-on
// times show that each of them has it in his archive and none is archiving
// it now), erases erased inquiries and finished non-cases that nobody is
// left in (from list and archive), and starts a session again on every
// inquiry reserved for the supporter that is tagged as having remote access
// but has none. The pass ends with one result: NoError, or the first error
// of an archive creation or a session start.
//
// All times are server times: "now" is the RPC service's server clock,
// "lastmodified" the inquiry's own stamp; the workmates are the published
// supporters of the company other than this process's own.
//
// The five inputs (list, archive, company account, local supporter, result
// callback) are handed over before creation done, which starts the pass.
// The service holds itself until it has reported; the facade's end (or
// onShutdownBegin) cuts every connection, settles the pass's joins without
// a report and lets go of it. An empty result callback is skipped.
//
// Thread rule: the thread that owns the domain model; no locks.
#include "delegate/CallBack.h"
#include "delegate/CreatePtrType.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/values/DateTime.h"
#include "ErrorID.h"

#include <boost/function.hpp>

#include <deque>

namespace application::dm {

class CompanyAccount;
class Inquiries;
class InquiriesArchive;
class Inquiry;
class InquiryArchived;
class Supporter;
class SyncDO_Callbacks;

class InquiriesAndArchiveUpdaterService : public DomainObjectTraits<LocalObject>,
                                          public hx::delegate::CallBack,
                                          public DO_Shortcuts {
public:
  static constexpr const char* cTypeName = "InquiriesAndArchiveUpdaterService";
  static constexpr const char* cVersion = "1.0";
  // A workmate has the case in his archive once he logged on this long after
  // its last change; a log-on less than ten minutes ago may still be
  // archiving.
  static constexpr long cCopyWithinArchiveMs = 3600000;
  static constexpr long cArchivingWindowMs = 599999;

  using Result = boost::function<void(hx::ErrorID)>;
  using ObjectList = hx::smart_ptr::CreatePtrType<std::deque<SmartPtr<DomainObject>>>;
  using List = SmartPtr<ObjectList>;

  InquiriesAndArchiveUpdaterService();
  ~InquiriesAndArchiveUpdaterService() override;

  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
  // Starts the gathering step.
  void onCreationDone() override;
  // Drops every connection; the pass then never reports.
  void onShutdownBegin() override;

  void set(const SmartPtr<Inquiries>& inquiries) { mInquiries = inquiries; }
  void set(const SmartPtr<InquiriesArchive>& archive) { mArchive = archive; }
  void set(const SmartPtr<CompanyAccount>& account) { mCompanyAccount = account; }
  void set(const SmartPtr<Supporter>& supporter) { mLocalSupporter = supporter; }
  void set(const Result& result) { mResultCallback = result; }

  // ---- the steps -----------------------------------------------------------
  void setActiveInquiries(const List& inquiries);
  void setAvailableSupporter(const List& supporters);
  void onAllObjsFound();
  void onResult(hx::ErrorID error);
  void onArchiveCreated(const SmartPtr<DomainObject>& entry, const SmartPtr<Inquiry>& inquiry);

  // ---- the rules -----------------------------------------------------------
  DateTime earliestLogonOfWorkmates(const List& supporters) const;
  DateTime latestLogonOfWorkmates(const List& supporters) const;
  List selectArchiveableInquiries(const List& inquiries) const;
  List selectDeletableInquiries(const List& inquiries) const;
  List selectMyInquiries_wMissingSession(const List& inquiries) const;
  bool shouldBeArchived(const SmartPtr<Inquiry>& inquiry) const;
  bool canBeDeleted(const SmartPtr<Inquiry>& inquiry) const;
  bool canBeRemovedFromActiveInquiryList(const SmartPtr<Inquiry>& inquiry) const;
  bool isClosedSupportCase(const SmartPtr<Inquiry>& inquiry) const;
  bool isDeleted(const SmartPtr<Inquiry>& inquiry) const;
  bool isFinishedButNoSupportCase(const SmartPtr<Inquiry>& inquiry) const;
  bool hasActiveClients(const SmartPtr<Inquiry>& inquiry) const;
  bool eachWorkmateHasACopyWithinItsArchive(const SmartPtr<Inquiry>& inquiry) const;
  bool noWorkmateIsArchivingIt() const;
  bool isReopened(const SmartPtr<Inquiry>& inquiry) const;

  const DateTime& earliestLogon() const { return mEarliestLogonOfWorkmates; }
  const DateTime& latestLogon() const { return mLatestLogonOfWorkmates; }

private:
  using Join = SmartPtr<SyncDO_Callbacks>;
  void archiveInquiry(const Join& join, const SmartPtr<Inquiry>& inquiry);
  void archiveInquiries(const Join& join, const List& inquiries);
  void eraseInquiry(const SmartPtr<Inquiry>& inquiry);
  void deleteInquiries(const List& inquiries);
  void reopenSession(const List& inquiries, const Join& join);
  template <class Rule>
  List selectBy(const List& inquiries, Rule rule) const;
  DateTime now() const;
  Join makeJoin(void (InquiriesAndArchiveUpdaterService::*onSuccess)(),
                void (InquiriesAndArchiveUpdaterService::*onError)(hx::ErrorID));
  void onActionsDone() { onResult(hx::NoError); }
  void release();

  SmartPtr<Inquiries> mInquiries;
  SmartPtr<InquiriesArchive> mArchive;
  SmartPtr<CompanyAccount> mCompanyAccount;
  SmartPtr<Supporter> mLocalSupporter;
  List mActiveInquiries;
  DateTime mEarliestLogonOfWorkmates;
  DateTime mLatestLogonOfWorkmates;
  Result mResultCallback;
  SmartPtr<InquiriesAndArchiveUpdaterService> mSelf;
  // The joins of the pass, so that a shutdown can settle them: an answer
  // that never comes would otherwise keep each of them alive.
  std::deque<SmartPtr<SyncDO_Callbacks>> mJoins;
};

}  // namespace application::dm
