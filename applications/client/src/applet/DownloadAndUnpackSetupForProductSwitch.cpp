#include "applet/DownloadAndUnpackSetupForProductSwitch.h"

#include "delegate/bind_w_args.h"
#include "threading/Post.h"

#include <QCoreApplication>

DownloadAndUnpackSetupForProductSwitch::DownloadAndInstallProgressBar::~DownloadAndInstallProgressBar() = default;

void DownloadAndUnpackSetupForProductSwitch::DownloadAndInstallProgressBar::onKiller()
{
  // The switch state leaves on the cancel; that must not happen while the
  // dialog is still inside its own button handling.
  if (!cancel) return;
  hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(cancel)));
}

boost::shared_ptr<DownloadAndUnpackSetupForProductSwitch> DownloadAndUnpackSetupForProductSwitch::create()
{
  return boost::shared_ptr<DownloadAndUnpackSetupForProductSwitch>(new DownloadAndUnpackSetupForProductSwitch(nullptr));
}

DownloadAndUnpackSetupForProductSwitch::DownloadAndUnpackSetupForProductSwitch(QWidget* parent)
    : mReceiver(new DownloadAndInstallProgressBar),
      mDialog(std::make_unique<ProgressDialogOwner>(
          parent,
          QCoreApplication::translate("DownloadAndUnpackSetupForProductSwitch", "Nachladen notwendiger Komponenten"),
          QCoreApplication::translate("DownloadAndUnpackSetupForProductSwitch",
                                      "Fehlende Softwarekomponenten werden nachgeladen. Um den Start der nächsten "
                                      "Fernwartung zu verkürzen, empfehlen wir die Verwendung der passenden Version."),
          mReceiver.get()))
{
}

DownloadAndUnpackSetupForProductSwitch::~DownloadAndUnpackSetupForProductSwitch()
{
  disconnect_all();
  mDialog.reset();
}

void DownloadAndUnpackSetupForProductSwitch::show(const boost::function<void()>& cancel)
{
  mReceiver->cancel = cancel;
  mDialog->showDialog();
}

void DownloadAndUnpackSetupForProductSwitch::newValue(float percent)
{
  if (!mDialog->dialog() || percent == mLastValue) return;
  mDialog->setValue(static_cast<int>(percent));
  mLastValue = percent;
}

void DownloadAndUnpackSetupForProductSwitch::stop() { mDialog->stop(); }
