#pragma once
// StartView::ViewModel: what the customer typed on the start screen, in
// normalised form (the supporter's session number and a company ID), and
// what the server says about it: the inquiry behind the session number, the
// company account that owns it, and the company account the company ID
// names. Every change is announced on the change signal, which the start
// screen observes to enable its buttons, colour its inputs and show the
// terms links.
//
// Look-ups answer later and in any order. Each answer carries the name it
// was asked for; an answer for a name that is no longer the current one is
// dropped, so a late answer for an earlier number never decides what the
// screen offers.
//
// Thread rule: the thread that constructs it (the Qt main thread); the
// repository's answers and the held objects' change signals arrive there.
#pragma push_macro("emit")
#undef emit
#include "delegate/CallBack.h"
#include "delegate/Observable.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DO_Binder.h"
#include "domainmodel/company/CompanyAccountNameIdentity.h"
#include "domainmodel/session/SessionNameIdentity.h"
#include "ErrorID.h"
#pragma pop_macro("emit")

#include "presentation/UI/StartView.h"

#include <string>

namespace application::dm {
class CompanyAccount;
class Inquiry;
class SessionIdDeEncoderPolicy;
}  // namespace application::dm

class StartView::ViewModel : public hx::delegate::Observable,
                             public hx::delegate::CallBack,
                             public application::dm::DO_Binder {
public:
  enum SessionIdState { SESSION_ID_UNCHECKED = 0, SESSION_ID_FOUND = 1, SESSION_ID_INVALID = 2 };

  // Empty names, nothing held, state unchecked; no look-up runs yet.
  explicit ViewModel(application::service::DO_Repository& repository);
  ~ViewModel() override;

  void notifyChange() override;

  // The typed texts: normalised, and on a change the look-ups run again and
  // the change signal is emitted once. A non-empty session text always
  // counts as a change; an empty one only when a name was held. A text that
  // is no company ID empties the company name.
  void setSessionName(const std::string& text);
  void setCompanyName(const std::string& text);
  // Runs the three look-ups again for the current names (also for empty
  // ones); resets the state to unchecked first.
  void updateViewModel();

  const application::dm::SessionNameIdentity& getSessionName() const { return mSessionName; }
  const application::dm::CompanyAccountNameIdentity& getCompanyName() const { return mCompanyName; }
  const SmartPtr<application::dm::Inquiry>& getInquiry() const { return mInquiry; }
  const SmartPtr<application::dm::CompanyAccount>& getContactedCompany() const { return mContactedCompany; }
  const SmartPtr<application::dm::CompanyAccount>& getRequestedCompany() const { return mRequestedCompany; }

  // An inquiry is held, open, and complete on the server.
  bool hasOpenInquiry() const;
  bool hasRequestedCompany() const { return bool(mRequestedCompany); }
  // The look-up of the inquiry's company failed for the current name (and
  // has not been started again since).
  bool contactedCompanyLookupFailed() const { return mContactedCompanyFailed; }
  // Exactly 8 characters.
  static bool sessionIdHasValidFormat(const application::dm::SessionNameIdentity& name);
  static SmartPtr<application::dm::SessionIdDeEncoderPolicy> sessionIdDeEncoderPolicy();

  // Read by the start screen directly.
  int sessionIdState = SESSION_ID_UNCHECKED;

private:
  void onInquiryFound(const SmartPtr<application::dm::Inquiry>& inquiry);
  void onInquiryNotFound(hx::ErrorID error, const application::dm::SessionNameIdentity& name);
  void onCompanyOfInquiryFound(const SmartPtr<application::dm::CompanyAccount>& company);
  void onCompanyOfInquiryNotFound(hx::ErrorID error);
  void onCompanyAccountFound(const SmartPtr<application::dm::CompanyAccount>& company);
  void onCompanyAccountNotFound(hx::ErrorID error);
  void setState(int state);

  // A callback that runs `call` only while the model lives and while
  // `current` still equals `asked`.
  template <class Name, class F>
  auto whileCurrent(const Name* current, const Name& asked, F call);

  application::service::DO_Repository& mRepository;
  application::dm::SessionNameIdentity mSessionName;
  application::dm::CompanyAccountNameIdentity mCompanyName;
  SmartPtr<application::dm::Inquiry> mInquiry;
  SmartPtr<application::dm::CompanyAccount> mContactedCompany;
  SmartPtr<application::dm::CompanyAccount> mRequestedCompany;
  bool mContactedCompanyFailed = false;
};
