#include "presentation/UI/SwitchVersionView.h"

#include "ui_SwitchVersionView.h"

#include "UiTools/StyleSheets.h"

SwitchVersionView::SwitchVersionView(application::service::DO_Repository& repository, application::EventBus& bus)
    : QWidget(nullptr),
      application::DM_AccessTools(&repository),
      application::EventBusEndpoint(bus, cEventHistory),
      ui(new Ui_SwitchVersionView)
{
  ui->setupUi(this);
  for (QWidget* label : {ui->label_5, ui->label_2, ui->label_6}) tools::setPixelSizeTo(label, 14);
}

SwitchVersionView::~SwitchVersionView()
{
  disconnect_all();
  delete ui;
}

bool SwitchVersionView::hide()
{
  const bool was = isVisible();
  QWidget::hide();
  return was;
}
