#include "presentation/UI/InRemoteAccessStateView.h"

#include "ui_InRemoteAccessStateView.h"

#pragma push_macro("emit")
#undef emit
#include "delegate/ReceiverWatch.h"
#include "delegate/bind_w_args.h"
#include "domainmodel/DO_Binder.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/OnOwnThread.h"
#include "remote_control/InputControlLCI.h"
#include "service/DO_Repository.h"
#include "threading/Post.h"
#include "unix/BasicService.h"
#pragma pop_macro("emit")

#include "UiTools/StyleSheets.h"
#include "presentation/UI/NRVbasicDialog.h"

#include <QCoreApplication>
#include <QPixmap>

#include <memory>

namespace {

constexpr unsigned cInRemoteAccessStateViewHistory = 20;

QString tr(const char* text) { return QCoreApplication::translate("InRemoteAccessStateView", text); }

// One indicator: its picture and tool tip for both states.
struct Indicator {
  const char* activePicture;
  const char* activeTip;
  const char* inactivePicture;
  const char* inactiveTip;
};

constexpr Indicator cRemoteControl{":/client/remote_control_hover.png", "Ihr Supporter hat Fernzugriff",
                                   ":/client/remote_control_normal.png", "Ihr Supporter hat keinen Fernzugriff"};
constexpr Indicator cShowScreen{":/client/remote_view_hover.png", "Ihr Bildschirm wird übertragen",
                                ":/client/remote_view_normal.png", "Ihr Bildschirm wird nicht übertragen"};
constexpr Indicator cFileTransfer{":/shared/file_transfer_hover.png", "Dateien werden übertragen",
                                  ":/shared/file_transfer_normal.png", "Keine Dateien werden übertragen"};
constexpr Indicator cRecording{":/shared/record_hover.png", "Die Fernwartung wird aufgezeichnet",
                               ":/shared/record_normal.png", "Die Fernwartung wird nicht aufgezeichnet"};

void showIndicator(QLabel* label, const Indicator& indicator, bool active)
{
  label->setPixmap(QPixmap(active ? indicator.activePicture : indicator.inactivePicture));
  label->setToolTip(tr(active ? indicator.activeTip : indicator.inactiveTip));
}

}  // namespace

InRemoteAccessStateView::InRemoteAccessStateView(QWidget* parent)
    : QWidget(parent), application::EventBusEndpoint(cInRemoteAccessStateViewHistory)
{
}

InRemoteAccessStateView::~InRemoteAccessStateView()
{
  disconnect_all();
  mUi.reset();
  mLocalComputer.reset();
  mInquiry.reset();
  mUser.reset();
}

void InRemoteAccessStateView::setup(application::service::DO_Repository& repository, application::EventBus& bus,
                                    const SmartPtr<application::dm::LoggedOnUser>& user,
                                    const SmartPtr<application::dm::InquiryRdModelProjection>& inquiry)
{
  DM_AccessTools::setup(&repository);
  EventBusEndpoint::setup(bus);
  mUser = user;
  mInquiry = inquiry;
  setupUi();
  bindDM();
  // Null after the service layer's release, or where nothing made it yet:
  // then there is no hot key to follow.
  if (service::remote_control::InputControlLCI* input = service::remote_control::InputControlLCI::getSingleton())
    connectToHotKeyEvent(input->mHotKeyEvent);
}

void InRemoteAccessStateView::setupUi()
{
  mUi = std::make_unique<Ui_InRemoteAccessStateView>();
  mUi->setupUi(this);
  tools::setPixelSizeTo(mUi->pushButtonEmergencyStop, 14);
  mUi->pushButtonEmergencyStop->setAttribute(Qt::WA_LayoutUsesWidgetRect);
  if (hx::basic_service::IsMacOsX()) mUi->pushButtonEmergencyStop->setText(tr("NOT-AUS"));
  QObject::connect(mUi->pushButtonEmergencyStop, SIGNAL(clicked()), this, SLOT(onEmergencyStop()));
}

void InRemoteAccessStateView::bindDM()
{
  if (mInquiry && mInquiry->sessionChangedEvent().connect(this, &InRemoteAccessStateView::onUpdateViewsOnSessionChanged,
                                                          getThreadInfo()))
    updateSessionViews();
  if (objects())
    exchangeAndSubscribeDO(objects()->instance<application::dm::LocalComputer>(), &mLocalComputer, this,
                           &InRemoteAccessStateView::onLocalComputerChanged);
}

void InRemoteAccessStateView::connectToHotKeyEvent(const hx::delegate::signal1<bool>& hotKey)
{
  hotKey.connect(this, &InRemoteAccessStateView::onHotKeyPressed);
}

void InRemoteAccessStateView::onHotKeyPressed(bool pressed)
{
  if (pressed) return;
  // Whatever thread reported the key, the stop runs later on the strip's
  // own thread, never inside the signal.
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  InRemoteAccessStateView* self = this;
  hx::threading::post2thread(getThreadInfo(),
                             SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                                 boost::function<void()>([self, watch] {
                                   if (watch->isLive()) self->stopRemoteAccess();
                                 }))));
}

void InRemoteAccessStateView::show() { QWidget::show(); }

bool InRemoteAccessStateView::hide()
{
  const bool wasVisible = QWidget::isVisible();
  QWidget::hide();
  return wasVisible;
}

bool InRemoteAccessStateView::isVisible() const { return QWidget::isVisible(); }

bool InRemoteAccessStateView::meShowsScreen() const
{
  if (!mInquiry || !mUser || !mInquiry->isWithActiveRemoteAccess()) return false;
  const SmartPtr<application::dm::Session> session = mInquiry->assignedSession();
  if (!session) return false;
  const application::dm::UserIdentity presenter = session->currentPresentingParticipantIdentity();
  return !presenter.empty() && presenter == mUser->userIdentity();
}

bool InRemoteAccessStateView::meIsRemoteControlled() const
{
  if (!meShowsScreen()) return false;
  return !mInquiry->assignedSession()->currentControlingParticipantIdentity().empty();
}

bool InRemoteAccessStateView::recordingIsActive() const
{
  if (!mInquiry) return false;
  const SmartPtr<application::dm::Session> session = mInquiry->assignedSession();
  return session && session->isRecording() && !session->isRecordingHidden() && !session->isPauseRecording();
}

void InRemoteAccessStateView::onUpdateViewsOnSessionChanged(const SmartPtr<application::dm::Session>&)
{
  updateSessionViews();
}

void InRemoteAccessStateView::updateSessionViews()
{
  updateRemoteAccessState();
  updateRecordingState();
  mUi->pushButtonEmergencyStop->setVisible(meShowsScreen());
}

void InRemoteAccessStateView::updateRemoteAccessState()
{
  showIndicator(mUi->labelRemoteAccessState, cRemoteControl, meIsRemoteControlled());
  showIndicator(mUi->labelShowScreenState, cShowScreen, meShowsScreen());
}

void InRemoteAccessStateView::updateRecordingState()
{
  // A recording runs on every platform, and the trays say so; the strip
  // must not claim otherwise.
  showIndicator(mUi->labelRecordingState, cRecording, recordingIsActive());
}

void InRemoteAccessStateView::onLocalComputerChanged() { updateFileTransferState(); }

void InRemoteAccessStateView::updateFileTransferState()
{
  if (!mUi) return;
  showIndicator(mUi->labelFileTransferState, cFileTransfer, mLocalComputer && mLocalComputer->hasActiveFileTransfers());
}

void InRemoteAccessStateView::onEmergencyStop() { stopRemoteAccess(); }

void InRemoteAccessStateView::stopRemoteAccess()
{
  if (!meIsRemoteControlled()) return;
  const SmartPtr<application::dm::Session> session = mInquiry->assignedSession();
  const application::dm::UserIdentity me = mUser->userIdentity();
  const boost::function<void()> success =
      application::dm::onOwnThread<>(this, [this] { onEmergencyStopSuccess(); });
  const application::dm::DO_Binder::ErrorCallback failure = application::dm::DO_Binder::bindLogError(
      mInquiry->assignedSessionIdentity(), "Session::emergencyRemoteAccessStop",
      application::dm::DO_Binder::ErrorCallback());
  session->invoke("emergencyRemoteAccessStop", &application::dm::SessionImpl::emergencyRemoteAccessStop, me, success,
                  failure);
}

void InRemoteAccessStateView::onEmergencyStopSuccess()
{
  NRVbasicDialog::showInfoDialog(this, NRVbasicDialog::LabelWarning, tr("Fernzugriff deaktiviert"),
                                 tr("Sie haben den Fernzugriff deaktiviert. Ihr Supporter muss den Zugriff erneut "
                                    "anfordern."),
                                 NRVbasicDialog::Callback());
}
