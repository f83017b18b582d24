#pragma once
// SingleEndView: the window that shows the summary of one finished support
// case until the user closes it; closing it confirms the summary through
// the end screen's close callback. A dark header with the company's logo,
// name and help, the bar "Zusammenfassung vom" with the date and time of
// the case, the end screen, and a dark footer with the product line and the
// version, in the company's guest-module colours.
//
// The bar's date and time come from one moment: the end of the last
// session when the case had one, else the case's creation; a case created
// before midnight and ended after it shows the end's day and time.
//
// Each window has a bus of its own, shared with its end screen only. Main
// thread only; it deletes itself after its close.
#pragma push_macro("emit")
#undef emit
#include "delegate/Observable.h"
#include "delegate/SmartPtr.h"
#include "presentation/applet/DM_AccessTools.h"
#include "presentation/applet/EventBusEndpoint.h"
#pragma pop_macro("emit")

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <boost/function.hpp>

#include <string>

class QCloseEvent;
class Ui_SingleEndView;

namespace application::dm {
class Configuration;
class InquiryAbstractValue;
}  // namespace application::dm

class SingleEndView : public QDialog,
                      public hx::delegate::Observable,
                      public application::DM_AccessTools,
                      public application::EventBusEndpoint {
public:
  static constexpr unsigned cEventHistory = 20;
  // The rows around the end screen: header 52, bar 42, footer 20.
  static constexpr int cFrameHeight = 114;
  static constexpr int cHeight = 580;

  SingleEndView(application::service::DO_Repository& repository, application::EventBus& bus,
                SmartPtr<application::dm::InquiryAbstractValue> const& summary, std::string const& geometryName,
                boost::function<void()> const& onClose);
  ~SingleEndView() override;

  void show() { QDialog::show(); }
  void setupFontSizes();
  void update2CompanyColors();
  void saveGeometryToConfiguration();
  void restoreGeometryFromConfiguration();

  // The moment the bar shows, in local time.
  static QDateTime shownMoment(const application::dm::InquiryAbstractValue& summary);

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void setupUI(const boost::function<void()>& onClose);

  SmartPtr<application::dm::Configuration> mConfig;
  SmartPtr<application::dm::InquiryAbstractValue> mSummary;
  Ui_SingleEndView* ui = nullptr;
  std::string mGeometryName;
};
