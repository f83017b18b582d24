#pragma once
// SwitchVersionView: the content view the main window shows while the
// customer module changes to another product generation. It tells the
// customer that the right version is being prepared and asks for patience;
// it offers no control, handles no application event and posts none.
// Main thread only; destroyed, it leaves its bus.
#pragma push_macro("emit")
#undef emit
#include "presentation/applet/DM_AccessTools.h"
#include "presentation/applet/EventBusEndpoint.h"
#pragma pop_macro("emit")

#include <QWidget>

class Ui_SwitchVersionView;

class SwitchVersionView : public QWidget, public application::DM_AccessTools, public application::EventBusEndpoint {
public:
  static constexpr unsigned cEventHistory = 20;

  SwitchVersionView(application::service::DO_Repository& repository, application::EventBus& bus);
  ~SwitchVersionView() override;

  void show() { QWidget::show(); }
  bool hide();

private:
  Ui_SwitchVersionView* ui;
};
