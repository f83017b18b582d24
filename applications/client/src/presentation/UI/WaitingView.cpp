#include "presentation/UI/WaitingView.h"

#include "ui_WaitingView.h"

#pragma push_macro("emit")
#undef emit
#include "applet/CloseClientHelper.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/OnOwnThread.h"
#include "log/FullLog.h"
#include "presentation/applet/AppEvent.h"
#include "service/DO_Repository.h"
#pragma pop_macro("emit")

#include "UiTools/StyleSheets.h"
#include "UiTools/WidgetText.h"
#include "presentation/UI/RequestSingleSessionClose.h"

#include <QCloseEvent>
#include <QScrollBar>

namespace {

constexpr unsigned cWaitingViewHistory = 20;

SmartPtr<application::dm::LoggedOnUser> loggedOnUserOf(application::service::DO_Repository* repository)
{
  if (!repository) return SmartPtr<application::dm::LoggedOnUser>();
  const SmartPtr<application::dm::LocalComputer> computer = repository->instance<application::dm::LocalComputer>();
  return computer ? computer->loggedOnUserPtr() : SmartPtr<application::dm::LoggedOnUser>();
}

}  // namespace

WaitingView::WaitingView(application::service::DO_Repository& repository, application::EventBus& bus,
                         const SmartPtr<application::dm::InquiryRdModelProjection>& inquiry)
    : QWidget(nullptr),
      application::DM_AccessTools(&repository),
      application::EventBusEndpoint(bus, cWaitingViewHistory),
      mInquiry(inquiry)
{
  setupUI();
  fillData();
  mCloseHelper = SmartPtr<CloseClientHelper>(
      new CloseClientHelper(this, repository, *services(), bus, loggedOnUserOf(objects()), mInquiry));
  if (mInquiry) mInquiry->subscribeInquiryModelChange(this, &WaitingView::onInquiryModelChanged);
  post2EventBus(application::AppEvent<application::CHANGE_WINDOW_SIZE_TO_BIGGEST>::create());
}

WaitingView::~WaitingView()
{
  disconnect_all();
  mCloseHelper.reset();
  mInquiry.reset();
}

void WaitingView::setupUI()
{
  mUi = std::make_unique<Ui_WaitingView>();
  mUi->setupUi(this);
  post2EventBus(application::AppEvent<application::ENTER_SHOW_WAITING_SCREEN>::create());
  setupFontSizes();
  mUi->pushButtonAbortSupportRequest->setAttribute(Qt::WA_LayoutUsesWidgetRect);
  mUi->pushButtonAbortSupportRequest->setFocus(Qt::OtherFocusReason);
  QScrollBar* bar = mUi->textEditDescription->verticalScrollBar();
  bar->setObjectName("chatRecordVerticalScrollBar");
  tools::setStylesheetForScrollbar(bar, "chatRecordVerticalScrollBar");
  QObject::connect(mUi->pushButtonAbortSupportRequest, &QPushButton::clicked, this, &WaitingView::onAbortSupportRequest);
}

void WaitingView::setupFontSizes()
{
  QWidget* const widgets[] = {mUi->label,         mUi->labelClientCompanyName, mUi->labelClientName,
                              mUi->labelClientPhone, mUi->label_5,          mUi->textEditDescription,
                              mUi->label_2,       mUi->label_6,                mUi->label_8,
                              mUi->pushButtonAbortSupportRequest};
  for (QWidget* widget : widgets) tools::setPixelSizeTo(widget, 14);
}

void WaitingView::fillData()
{
  if (!mInquiry) return;
  tools::setText(mUi->labelClientCompanyName, mInquiry->descriptionClientCompanyName());
  tools::setText(mUi->labelClientName, mInquiry->descriptionClientName());
  tools::setText(mUi->labelClientPhone, mInquiry->descriptionClientPhone());
  if (const SmartPtr<application::dm::InquiryDescription> description = mInquiry->description())
    mUi->textEditDescription->setPlainText(QString::fromStdString(description->description()));
}

void WaitingView::onInquiryModelChanged(const SmartPtr<application::dm::InquiryRdModelProjection>&) { fillData(); }

void WaitingView::show() { QWidget::show(); }

bool WaitingView::hide()
{
  const bool wasVisible = QWidget::isVisible();
  QWidget::hide();
  return wasVisible;
}

bool WaitingView::isVisible() const { return QWidget::isVisible(); }

void WaitingView::closeEvent(QCloseEvent* event)
{
  event->ignore();
  if (mCloseHelper) mCloseHelper->startClosing();
}

void WaitingView::onAbortSupportRequest()
{
  RequestSingleSessionClose::createAndShowForCloseInquiryByClient(
      this, application::dm::onOwnThread<>(this, [this] { abortSupportRequest(); }));
}

void WaitingView::abortSupportRequest()
{
  const SmartPtr<application::dm::Inquiry> inquiry = mInquiry ? mInquiry->inquiry() : SmartPtr<application::dm::Inquiry>();
  if (!inquiry) {
    HX_LOG(hx::LogWarning) << "WaitingView: no inquiry to withdraw";
    return;
  }
  const SmartPtr<application::dm::LoggedOnUser> user = loggedOnUserOf(objects());
  // The leave's outcome is not awaited: the request is closed either way.
  inquiry->leaveByClientItself(SmartPtr<application::dm::User>(user.get()), application::dm::Inquiry::Done(),
                               application::dm::Inquiry::Failure());
  if (const SmartPtr<application::dm::Inquiry> again = mInquiry->inquiry()) again->close();
}
