#pragma once
// DownloadAndInstallRH: the progress dialog in front of the remote host's
// download and installation that the in-session view starts on a
// supporter's request. The view makes it, feeds it the installer's
// percentages (newValue), shows it with a cancel function and stops it when
// the installer is done. "Abbrechen" (or closing the dialog) runs the cancel
// function at once, inside the dialog's handling.
//
// Once the dialog is gone (stop, a value of 100 or more, a cancel) every
// further call does nothing. Main thread only.
#pragma push_macro("emit")
#undef emit
#include "delegate/CallBack.h"
#pragma pop_macro("emit")
#include "applet/ProgressDialogOwner.h"
#include "presentation/UI/ifProgressBar.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <memory>

class NRVbasicDialog;
class QWidget;

class DownloadAndInstallRH : public hx::delegate::CallBack {
public:
  // The dialog's receiver: passes a cancel on to the owner's function.
  class DownloadAndInstallProgressBar : public ifProgressBar {
  public:
    ~DownloadAndInstallProgressBar() override;
    void onKiller() override;
    boost::function<void()> cancel;
  };

  static boost::shared_ptr<DownloadAndInstallRH> create();
  explicit DownloadAndInstallRH(QWidget* parent);
  ~DownloadAndInstallRH() override;

  // Keeps the cancel function and makes the dialog visible.
  void show(const boost::function<void()>& cancel);
  // Moves the bar; 100 or more closes the dialog.
  void newValue(int percent);
  // Closes the dialog if it is still there; a second call does nothing.
  void stop();

  // The dialog while it exists; for the tests.
  NRVbasicDialog* dialog() const { return mDialog->dialog(); }

private:
  boost::shared_ptr<DownloadAndInstallProgressBar> mReceiver;
  // Declared after the receiver, so the dialog goes first.
  std::unique_ptr<ProgressDialogOwner> mDialog;
};
