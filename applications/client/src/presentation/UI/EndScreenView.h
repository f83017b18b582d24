#pragma once
// EndScreenView: the panel that shows what is left of a finished support
// case, all from one summary read at construction: the supporter (avatar,
// name, telephone), the support time, the note that the remote access has
// ended, and the case's chat and history, read-only, on two tab pages.
// The summary window puts it into its stacked widget and hands it its own
// bus.
//
// It ends when it is closed or receives CLOSE_VIEW_EVENT or DONE_EVENT on
// its bus: it runs the close callback (which may be empty) and deletes
// itself later. Its own close posts CLOSE_VIEW_EVENT, which comes back to
// it from the bus; the callback still runs once per panel, since it
// confirms the summary and may post further events.
//
// Main thread only; the destructor leaves the bus first.
#pragma push_macro("emit")
#undef emit
#include "delegate/SmartPtr.h"
#include "presentation/applet/DM_AccessTools.h"
#include "presentation/applet/EventBusEndpoint.h"
#pragma pop_macro("emit")

#include <QColor>
#include <QWidget>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <string>

class QCloseEvent;
class QEvent;
class Ui_EndScreenView;

namespace application::dm {
class InquiryAbstractValue;
}

class EndScreenView : public QWidget, public application::DM_AccessTools, public application::EventBusEndpoint {
  Q_OBJECT

public:
  static constexpr unsigned cEventHistory = 20;

  EndScreenView(application::service::DO_Repository& repository, application::EventBus& bus,
                SmartPtr<application::dm::InquiryAbstractValue> const& summary,
                boost::function<void()> const& onClose);
  ~EndScreenView() override;

  void onEventBus(const boost::shared_ptr<QEvent>& event) override;

  void show() { QWidget::show(); }
  bool hide();
  bool isVisible() const { return QWidget::isVisible(); }

  // What the summary says.
  const std::string& supporterName() const;
  const std::string& supporterEmail() const;
  const std::string& supporterTelefon() const;
  const std::string& supporterAvatarId() const;
  unsigned int elapsedSeconds() const;
  bool hasSupporter() const;
  bool hasCompany() const;
  QColor clientModulColor() const;
  QColor clientModulTextColor() const;

protected:
  void closeEvent(QCloseEvent* event) override;

private Q_SLOTS:
  void toClipboardRequest();
  void onToChat();
  void onToHistory();

private:
  void setupSupporter();
  // Runs the close callback, the first time only.
  void runCloseCallback();

  Ui_EndScreenView* ui;
  SmartPtr<application::dm::InquiryAbstractValue> mSummary;
  boost::function<void()> mOnClose;
  bool mClosed = false;
};
