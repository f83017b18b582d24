#pragma once
// CloseClientHelper: leaves a running support case in order when the user
// closes a window or quits from a tray. startClosing decides afresh from the
// inquiry's read model: during a remote access (or after the supporter was
// lost) it asks one of the eight "Fernwartung verlassen" questions, chosen
// by running file transfers, whether the case is the user's own and whether
// the session was opened for remote-host access; while the user's own
// request still waits it asks "Supportfall abschließen"; a finished inquiry
// (or one the user is no client of) is closed in its company's list and
// left without a question. "Ja" leaves the inquiry (and closes one that
// never had a supporter) and posts CLOSE_VIEW_EVENT; "Nein" leaves all as
// it was.
//
// Nothing waits: the domain-model calls are asynchronous, their failures
// are only logged, and CLOSE_VIEW_EVENT is posted at once. The dialogs' and
// the repository's callbacks keep the helper alive until they have run.
//
// Thread rule: the thread that creates it (the main thread).
#pragma push_macro("emit")
#undef emit
#include "ErrorID.h"
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/inquiry/InquiryIdentity.h"
#include "presentation/applet/DM_AccessTools.h"
#include "presentation/applet/EventBusEndpoint.h"
#pragma pop_macro("emit")

class QWidget;

namespace service {
class ServiceRepository;
}
namespace application::dm {
class Inquiries;
class InquiryRdModelProjection;
class LoggedOnUser;
}  // namespace application::dm

class CloseClientHelper : public application::DM_AccessTools,
                          public application::EventBusEndpoint,
                          public hx::smart_ptr::Obj {
public:
  CloseClientHelper(QWidget* parent, application::service::DO_Repository& repository,
                    ::service::ServiceRepository& services, application::EventBus& bus,
                    const SmartPtr<application::dm::LoggedOnUser>& user,
                    const SmartPtr<application::dm::InquiryRdModelProjection>& inquiry);
  ~CloseClientHelper() override;

  // Asks, leaves or closes as the read model says; nothing without one.
  void startClosing();
  // The "Ja" of every question.
  void onRequestBoxAccepted();

  // The steps of leaving.
  void destroyInquiry(const application::dm::InquiryIdentity& inquiry);
  void finishInquiry(const SmartPtr<application::dm::Inquiries>& inquiries);
  void leaveInquiry(hx::ErrorID error, const application::dm::InquiryIdentity& inquiry);

  // The facts that choose the question.
  bool isInRemoteAccess() const;
  bool hasActiveFileTransfers() const;
  bool isOwnSupportCase() const;
  bool startedForRemoteHost() const;

  // The questions, each with the helper's parent and "Ja" bound to
  // onRequestBoxAccepted.
  void createAndShowAskForSessionLeaveToSummary();
  void createAndShowAskForSessionLeaveToCloseModule();
  void createAndShowAskForSessionLeaveToSummary_wActiveFileTransfers();
  void createAndShowAskForSessionLeaveToCloseModule_wActiveFileTransfers();
  void createAndShowAskForSessionLeaveToSummayOfOwnSupportCase();
  void createAndShowAskForSessionLeaveToCloseModuleOfOwnSupportCase();
  void createAndShowAskForSessionLeaveToSummaryOfOwnSupportCase_wActiveFileTransfers();
  void createAndShowAskForSessionLeaveToCloseModuleOfOwnSupportCase_wActiveFileTransfers();
  void createAndShowAskForInquiryCloseByClient();

private:
  boost::function<void()> acceptedCallback();

  SmartPtr<application::dm::LoggedOnUser> mUser;
  SmartPtr<application::dm::InquiryRdModelProjection> mInquiry;
  QWidget* mParent;
};
