#pragma once
// DownloadAndUnpackSetupForProductSwitch: the progress dialog in front of
// the download and unpacking of another product generation's setup, which
// the product version switch state creates, feeds, shows and stops.
// Percentages come as floats: an unchanged value is skipped (the last value
// starts at 100, so a first 100 leaves the dialog open), any other is cut to
// an integer, so 99.9 shows 99 and 100 closes the dialog. "Abbrechen" (or
// closing the dialog) queues the cancel function on the calling thread, so
// it runs after the dialog's handling has finished.
//
// Once the dialog is gone every further call does nothing. Main thread only.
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

class DownloadAndUnpackSetupForProductSwitch : public hx::delegate::CallBack {
public:
  class DownloadAndInstallProgressBar : public ifProgressBar {
  public:
    ~DownloadAndInstallProgressBar() override;
    void onKiller() override;
    boost::function<void()> cancel;
  };

  static boost::shared_ptr<DownloadAndUnpackSetupForProductSwitch> create();
  explicit DownloadAndUnpackSetupForProductSwitch(QWidget* parent);
  ~DownloadAndUnpackSetupForProductSwitch() override;

  void show(const boost::function<void()>& cancel);
  void newValue(float percent);
  void stop();

  NRVbasicDialog* dialog() const { return mDialog->dialog(); }

private:
  boost::shared_ptr<DownloadAndInstallProgressBar> mReceiver;
  std::unique_ptr<ProgressDialogOwner> mDialog;
  float mLastValue = 100.0f;
};
