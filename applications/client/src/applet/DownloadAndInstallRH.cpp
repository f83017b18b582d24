#include "applet/DownloadAndInstallRH.h"

#include "presentation/UI/NRVbasicDialog.h"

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
    : mReceiver(new DownloadAndInstallProgressBar)
{
  mDialog = NRVbasicDialog::progressCreate(
      parent, QCoreApplication::translate("DownloadAndInstallRH", "Installation des Remote-Hosts"),
      NRVbasicDialog::pixmapLabel(NRVbasicDialog::LabelInfo),
      QCoreApplication::translate("DownloadAndInstallRH", "Erforderliche Daten werden geladen ..."),
      mReceiver.get(), 100);
}

DownloadAndInstallRH::~DownloadAndInstallRH()
{
  disconnect_all();
  // The dialog keeps a plain pointer to the receiver: it must not outlive it.
  stop();
  mReceiver.reset();
}

void DownloadAndInstallRH::show(const boost::function<void()>& cancel)
{
  mReceiver->cancel = cancel;
  if (mDialog) mDialog->show();
}

void DownloadAndInstallRH::newValue(int percent)
{
  if (mDialog) NRVbasicDialog::progressSet(mDialog.data(), percent);
}

void DownloadAndInstallRH::stop()
{
  if (!mDialog) return;
  NRVbasicDialog::progressClose(mDialog.data());
  mDialog.clear();
}
