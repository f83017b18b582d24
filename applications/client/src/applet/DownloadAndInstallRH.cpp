#include "applet/DownloadAndInstallRH.h"


#include <QCoreApplication>

DownloadAndInstallRH::DownloadAndInstallProgressBar::~DownloadAndInstallProgressBar() = default;

void DownloadAndInstallRH::DownloadAndInstallProgressBar::onKiller()
{
  // The installer must learn of the cancel before the dialog has finished,
  // so that no late progress value reaches a dialog being torn down.
  if (cancel) cancel();
}

boost::shared_ptr<DownloadAndInstallRH> DownloadAndInstallRH::create()
{
  return boost::shared_ptr<DownloadAndInstallRH>(new DownloadAndInstallRH(nullptr));
}

DownloadAndInstallRH::DownloadAndInstallRH(QWidget* parent)
    : mReceiver(new DownloadAndInstallProgressBar),
      mDialog(std::make_unique<ProgressDialogOwner>(
          parent, QCoreApplication::translate("DownloadAndInstallRH", "Installation des Remote-Hosts"),
          QCoreApplication::translate("DownloadAndInstallRH", "Erforderliche Daten werden geladen ..."),
          mReceiver.get()))
{
}

DownloadAndInstallRH::~DownloadAndInstallRH()
{
  disconnect_all();
  mDialog.reset();
}

void DownloadAndInstallRH::show(const boost::function<void()>& cancel)
{
  mReceiver->cancel = cancel;
  mDialog->showDialog();
}

void DownloadAndInstallRH::newValue(int percent) { mDialog->setValue(percent); }

void DownloadAndInstallRH::stop() { mDialog->stop(); }
