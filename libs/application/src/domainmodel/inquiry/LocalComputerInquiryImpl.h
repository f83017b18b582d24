#pragma once
// application::dm::LocalComputerInquiryImpl: which inquiry this computer
// takes part in and which of its local users is the participant. It
// follows the computer's list of inquiries and checks, once at start, at
// every change of the local computer or the list and then every
// cTickMs, which listed inquiry the logged-on or the console user is a
// client of; it keeps the current one while the user stays a client
// (unless another's entry follows the console and the current one's does
// not), names as the participant the local user who is a client of it now
// (also when that changes within the kept inquiry), shows it as a read
// model, keeps the user's participant entry alive and removes the list's
// entries whose inquiry is gone from the server.
//
// Orphans are removed only while the list is in sync with the server and
// the repository is connected: offline, the search finds nothing, and
// erasing every entry then would lose the membership when the link comes
// back.
//
// No error is reported: a failed search clears what it was for, and the
// next check tries again. After onShutdownBegin the timer is stopped and
// answers still under way reach nothing.
//
// Thread rule: the thread that creates it (the Qt main thread); no locks.
#include "delegate/CallBack.h"
#include "domainmodel/IdentitiesBase.h"
#include "domainmodel/Identity.h"
#include "domainmodel/inquiry/LocalComputerInquiry.h"
#include "service/DO_Repository.h"
#include "time/PeriodicTimer.h"

#include <string>

namespace service {
class OS_AbstractionService;
}

namespace application::dm {

class ComputerInquiries;
class Inquiry;

class LocalComputerInquiryImpl : public LocalComputerInquiry, public hx::delegate::CallBack {
public:
  static constexpr const char* cTypeName = LocalComputerInquiry::cTypeName;
  static constexpr const char* cVersion = LocalComputerInquiry::cVersion;
  // The membership tick.
  static constexpr unsigned cTickMs = 1000;
  // The desktop bit under which, with system rights, no local user counts
  // as taking part.
  static constexpr unsigned cHiddenDesktopBit = 2;

  LocalComputerInquiryImpl();
  ~LocalComputerInquiryImpl() override;

  void onCreationDone() override;
  void onShutdownBegin() override;

  bool hasCurrentInquiry() const override { return bool(mCurrentInquiry); }
  bool withinActiveInquiry() const override;
  SmartPtr<InquiryRdModelProjection> currentInquiry() const override { return mCurrentInquiry; }
  SmartPtr<User> myselfWithinInquiry() const override { return mMyself; }
  void set(const SmartPtr<LocalComputer>& computer) override { mLocalComputer = computer; }
  // tryRenewAttendance, then the observers are told.
  void notifyChange() override;

  // The local user taking part in the inquiry: the logged-on user, else
  // the console user, when the inquiry is open and has it as a client.
  SmartPtr<User> mySelfWithinInquiry(const SmartPtr<Inquiry>& inquiry) const;

private:
  using ObjectList = service::DO_Repository::ObjectList;

  void onComputerChanged();
  void onComputerInquiriesChanged();
  void onTimer();
  void checkInquiryMembership();
  void onComputerInquiriesFound(const SmartPtr<ObjectList>& found, const IdentitiesBase<Identity>& listed);
  void removeOrphanedEntries(const SmartPtr<ObjectList>& found, const IdentitiesBase<Identity>& listed);
  void selectOwnInquiry(const SmartPtr<ObjectList>& found);
  void subscribeInquiry(const SmartPtr<Inquiry>& inquiry, const SmartPtr<User>& user);
  void tryRenewAttendance();
  ::service::OS_AbstractionService* osApi() const;

  SmartPtr<LocalComputer> mLocalComputer;
  SmartPtr<ComputerInquiries> mComputerInquiries;
  SmartPtr<InquiryRdModelProjection> mCurrentInquiry;
  SmartPtr<User> mMyself;
  hx::time::PeriodicTimer mTimer;
  // The inquiry whose read model is being made, so that checks meanwhile
  // ask for no second one.
  std::string mPendingModel;
  bool mShutdown = false;
};

}  // namespace application::dm
