#pragma once
// WaitingView: the main window's content while the local user's support
// request waits for a supporter, in both editions. It shows who sent the
// request (company, name, phone) and what was asked, asks the user to keep
// the program open, and offers one action: withdrawing the request, after
// the question "Supportfall abschließen". Every change of the inquiry's read
// model refills the fields; a description that vanishes leaves the last
// text standing. The sender fields come from the customer and are shown as
// plain text.
//
// It posts ENTER_SHOW_WAITING_SCREEN and CHANGE_WINDOW_SIZE_TO_BIGGEST while
// it is built and handles no event. A close event never closes it; it goes
// to the view's CloseClientHelper.
//
// Thread rule: the Qt main thread.
#pragma push_macro("emit")
#undef emit
#include "delegate/SmartPtr.h"
#include "presentation/applet/DM_AccessTools.h"
#include "presentation/applet/EventBusEndpoint.h"
#pragma pop_macro("emit")

#include <QWidget>

#include <memory>

class CloseClientHelper;
class Ui_WaitingView;

namespace application::dm {
class InquiryRdModelProjection;
}

class WaitingView : public QWidget, public application::DM_AccessTools, public application::EventBusEndpoint {
  Q_OBJECT
public:
  WaitingView(application::service::DO_Repository& repository, application::EventBus& bus,
              const SmartPtr<application::dm::InquiryRdModelProjection>& inquiry);
  ~WaitingView() override;

  void show();
  // Whether the view was visible before.
  bool hide();
  bool isVisible() const;

  // The form, for the state that shows the view and for the tests.
  Ui_WaitingView* form() const { return mUi.get(); }

protected:
  void closeEvent(QCloseEvent* event) override;

private Q_SLOTS:
  void onAbortSupportRequest();
  void abortSupportRequest();

private:
  void setupUI();
  void setupFontSizes();
  void fillData();
  void onInquiryModelChanged(const SmartPtr<application::dm::InquiryRdModelProjection>& inquiry);

  std::unique_ptr<Ui_WaitingView> mUi;
  SmartPtr<application::dm::InquiryRdModelProjection> mInquiry;
  SmartPtr<CloseClientHelper> mCloseHelper;
};
