// The framework headers come before Qt's, whose "emit" macro would rewrite
// their names.
#include "domainmodel/online/DesiredConnection.h"
#include "presentation/applet/AppEvent.h"
#include "service/DO_Repository.h"

#include "presentation/UI/CurrentEventsView.h"

#include "ui_CurrentEventsView.h"

#include "UiTools/StyleSheets.h"

#include <QEvent>
#include <QTimer>

int CurrentEventsView::graceMs = CurrentEventsView::cGraceMs;

CurrentEventsView::CurrentEventsView(QWidget* parent) : QWidget(parent), application::EventBusEndpoint(cEventHistory) {}

CurrentEventsView::~CurrentEventsView()
{
  disconnect_all();
  if (mConnection) mConnection->changeSignal().disconnect(this);
  dropTimer();
  delete ui;
  mConnection.reset();
}

void CurrentEventsView::setup(application::service::DO_Repository& repository, application::EventBus& bus)
{
  application::DM_AccessTools::setup(&repository);
  application::EventBusEndpoint::setup(bus);
  exchangeAndSubscribeDO(repository.instance<application::dm::DesiredConnection>(), &mConnection, this,
                         &CurrentEventsView::onConnectionChanged);
  setup();
}

void CurrentEventsView::setup()
{
  if (!ui) {
    ui = new Ui_CurrentEventsView;
    ui->setupUi(this);
    // A plain widget paints its style sheet's background only when asked to.
    setAttribute(Qt::WA_StyledBackground);
    if (hasObjects() && eventBus()) ui->widgetConnectionState->setup(*objects(), *eventBus());
    for (QWidget* label : {ui->labelWelcomeText, ui->labelInputSupportCase, ui->labelInRemoteAccess, ui->labelWaiting,
                           ui->labelInChat, ui->labelSwitchVersion, ui->labelStateText})
      tools::setPixelSizeTo(label, 14);
    // The form ends on another page; the strip starts with the welcome.
    setWantedPage(WelcomePage);
  }
  if (mConnection) mConnection->onChangesNotify(this, &CurrentEventsView::onConnectionChanged);
}

int CurrentEventsView::pageOf(int eventType)
{
  switch (eventType) {
  case application::SWITCH_PRODUCT_GENERATION: return SwitchVersionPage;
  case application::ENTER_SHOW_START_REMOTE_SUPPORT:
  case application::ENTER_SHOW_START_REQUEST_SUPPORT: return WelcomePage;
  case application::ENTER_SHOW_INPUT_SUPPORT_REQUEST: return SupportCaseInputPage;
  case application::ENTER_SHOW_WAITING_SCREEN: return WaitingPage;
  case application::ENTER_SHOW_IN_REMOTE_ACCESS: return InRemoteAccessPage;
  case application::ENTER_SHOW_CHAT: return InChatPage;
  case application::ENTER_SHOW_SUPPORTER_DISCONNECT: return SupporterDisconnectedPage;
  default: return -1;
  }
}

void CurrentEventsView::onEventBus(const boost::shared_ptr<QEvent>& event)
{
  if (!event) return;
  const int page = pageOf(event->type());
  if (page >= 0) setWantedPage(page);
}

bool CurrentEventsView::hide()
{
  const bool was = isVisible();
  QWidget::hide();
  return was;
}

int CurrentEventsView::graceRemainingMs() const { return mHideTimer ? mHideTimer->remainingTime() : -1; }

int CurrentEventsView::currentPage() const { return ui ? ui->stackedWidget->currentIndex() : -1; }

void CurrentEventsView::onCloseView() { post2EventBus(application::AppEvent<application::DONE_EVENT>::create()); }

void CurrentEventsView::onConnectionChanged()
{
  if (!mConnection || !ui) return;
  if (mConnection->lastError() != hx::NoError ||
      mConnection->getCurrentConnectionState() != application::dm::ONLINE) {
    showPage(ConnectionPage);
    dropTimer();
    return;
  }
  if (mHideTimer) return;
  mHideTimer = new QTimer(this);
  mHideTimer->setSingleShot(true);
  QObject::connect(mHideTimer, &QTimer::timeout, this, &CurrentEventsView::onGraceOver);
  mHideTimer->start(graceMs);
}

void CurrentEventsView::onGraceOver()
{
  dropTimer();
  showPage(mWantedPage);
}

void CurrentEventsView::setWantedPage(int page)
{
  mWantedPage = page;
  if (mayChangePageNow()) showPage(page);
}

bool CurrentEventsView::mayChangePageNow() const { return !mHideTimer && currentPage() != ConnectionPage; }

void CurrentEventsView::showPage(int page)
{
  if (ui) ui->stackedWidget->setCurrentIndex(page);
}

void CurrentEventsView::dropTimer()
{
  if (!mHideTimer) return;
  mHideTimer->stop();
  delete mHideTimer;
  mHideTimer = nullptr;
}

// Compiled here, after the foundation's signal headers, whose emit the Qt
// keyword of the same name would break.
#include "moc_CurrentEventsView.cpp"
