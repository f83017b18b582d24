// The framework headers come before Qt's, whose "emit" macro would rewrite
// their names.
#include "domainmodel/inquiry/InquiryAbstractToClipboardService.h"
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/values/DateTime.h"
#include "presentation/applet/AppEvent.h"
#include "service/DO_Repository.h"

#include "presentation/UI/EndScreenView.h"

#include "presentation/UI/WebLinks.h"
#include "ui_EndScreenView.h"

#include "UiTools/StyleSheets.h"
#include "UiTools/WebAddresses.h"
#include "UiTools/WidgetText.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>

namespace {

const std::string& orEmpty(const SmartPtr<application::dm::InquiryAbstractValue>& summary,
                           std::string application::dm::InquiryAbstractValue::*field)
{
  static const std::string empty;
  return summary ? (*summary).*field : empty;
}

QColor colourOf(const std::string& name) { return QColor::fromString(QString::fromUtf8(name.c_str())); }

}  // namespace

EndScreenView::EndScreenView(application::service::DO_Repository& repository, application::EventBus& bus,
                             SmartPtr<application::dm::InquiryAbstractValue> const& summary,
                             boost::function<void()> const& onClose)
    : QWidget(nullptr),
      application::DM_AccessTools(&repository),
      application::EventBusEndpoint(bus, cEventHistory),
      ui(new Ui_EndScreenView),
      mSummary(summary),
      mOnClose(onClose)
{
  ui->setupUi(this);
  // The marked tab of each page has no connection: clicking it keeps the page.
  QObject::connect(ui->pushButtonHistory, &QPushButton::clicked, this, &EndScreenView::onToHistory);
  QObject::connect(ui->pushButtonChat_2, &QPushButton::clicked, this, &EndScreenView::onToChat);
  for (QWidget* widget : {static_cast<QWidget*>(ui->label_3), static_cast<QWidget*>(ui->labelSupporterName),
                          static_cast<QWidget*>(ui->labelPhone), static_cast<QWidget*>(ui->labelPhoneID),
                          static_cast<QWidget*>(ui->pushButtonChat), static_cast<QWidget*>(ui->pushButtonHistory),
                          static_cast<QWidget*>(ui->pushButtonChat_2), static_cast<QWidget*>(ui->pushButtonHistory_2),
                          static_cast<QWidget*>(ui->labelTaxameter), static_cast<QWidget*>(ui->label_6)})
    tools::setPixelSizeTo(widget, 14);
  for (QWidget* button : {static_cast<QWidget*>(ui->pushButtonChat), static_cast<QWidget*>(ui->pushButtonHistory),
                          static_cast<QWidget*>(ui->pushButtonChat_2), static_cast<QWidget*>(ui->pushButtonHistory_2)})
    button->setAttribute(Qt::WA_LayoutUsesWidgetRect);
  ui->historyView->setupForShowingFixedContent(repository, mSummary);
  ui->stackedWidgetChatAndHistory->setCurrentIndex(0);
  ui->chatView->setupForShowingFixedContent(repository, mSummary);
  post2EventBus(application::AppEvent<application::CHANGE_WINDOW_SIZE_TO_BIGGEST>::create());
  setupSupporter();
}

EndScreenView::~EndScreenView()
{
  disconnect_all();
  delete ui;
}

void EndScreenView::setupSupporter()
{
  ::service::ServiceRepository* registry = services();
  ui->labelSupporterGravatar->setEmailAddress(supporterAvatarId(), registry ? getS3BucketUrl(*registry) : QString(),
                                              registry,
                                              tools::createLinkForDefaultSupporterImage(QStringLiteral("70")));
  tools::setText(ui->labelSupporterName, supporterName());
  if (elapsedSeconds() != 0) {
    ui->labelTaxameter->setText(QCoreApplication::translate("EndScreenView", "Dauer") + QStringLiteral(": ") +
                                QString::fromStdString(application::dm::DateTime::formatElapsedSeconds(elapsedSeconds())));
  } else {
    ui->labelTaxameter->hide();
    ui->labelTaxameter->setMinimumSize(0, 0);
    ui->line->hide();
  }
  if (!supporterTelefon().empty()) {
    ui->labelPhoneID->show();
    ui->labelPhone->show();
    tools::setText(ui->labelPhone, supporterTelefon());
  } else {
    ui->labelPhoneID->hide();
    ui->labelPhone->hide();
    tools::clearText(ui->labelPhone);
  }
}

void EndScreenView::onEventBus(const boost::shared_ptr<QEvent>& event)
{
  if (!event) return;
  const int type = event->type();
  if (type != application::CLOSE_VIEW_EVENT && type != application::DONE_EVENT) return;
  runCloseCallback();
  deleteLater();
}

void EndScreenView::closeEvent(QCloseEvent* event)
{
  runCloseCallback();
  post2EventBus(application::AppEvent<application::CLOSE_VIEW_EVENT>::create());
  deleteLater();
  event->accept();
}

void EndScreenView::runCloseCallback()
{
  if (mClosed) return;
  mClosed = true;
  if (mOnClose) mOnClose();
}

bool EndScreenView::hide()
{
  const bool was = isVisible();
  QWidget::hide();
  return was;
}

const std::string& EndScreenView::supporterName() const
{
  return orEmpty(mSummary, &application::dm::InquiryAbstractValue::supporterName);
}
const std::string& EndScreenView::supporterEmail() const
{
  return orEmpty(mSummary, &application::dm::InquiryAbstractValue::supporterEmail);
}
const std::string& EndScreenView::supporterTelefon() const
{
  return orEmpty(mSummary, &application::dm::InquiryAbstractValue::supporterTelefon);
}
const std::string& EndScreenView::supporterAvatarId() const
{
  return orEmpty(mSummary, &application::dm::InquiryAbstractValue::supporterAvatarId);
}
unsigned int EndScreenView::elapsedSeconds() const { return mSummary ? mSummary->elapsedSeconds : 0; }
bool EndScreenView::hasSupporter() const { return mSummary && mSummary->hasSupporter; }
bool EndScreenView::hasCompany() const { return mSummary && mSummary->hasCompany; }
QColor EndScreenView::clientModulColor() const
{
  return colourOf(orEmpty(mSummary, &application::dm::InquiryAbstractValue::clientModulColor));
}
QColor EndScreenView::clientModulTextColor() const
{
  return colourOf(orEmpty(mSummary, &application::dm::InquiryAbstractValue::clientModulTextColor));
}

void EndScreenView::toClipboardRequest() { application::dm::InquiryAbstractToClipboardService::copyReportToClipboard(mSummary); }

void EndScreenView::onToChat() { ui->stackedWidgetChatAndHistory->setCurrentIndex(0); }

void EndScreenView::onToHistory() { ui->stackedWidgetChatAndHistory->setCurrentIndex(1); }

// Compiled here, after the foundation's signal headers, whose emit the Qt
// keyword of the same name would break.
#include "moc_EndScreenView.cpp"
