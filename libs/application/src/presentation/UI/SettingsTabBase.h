#pragma once
// SettingsTabBase<Ui::X>: the common part of the settings pages. It builds
// the page's form (the class uic makes of the page's .ui file) on the page,
// gives every text widget the font pixel size 14 and the context-menu style,
// and answers the SettingsTab defaults: no reconnect needed, passwords
// consistent, the page itself as widget. A page derives from it and applies
// its values in overtake.
//
// The form class needs to be complete only where the page's constructor is
// defined (the page's source includes the generated header).
//
// Main thread only: the page is bound to the thread that constructs it, and
// the destructor drops its signal connections first.
#include "delegate/CallBack.h"
#include "presentation/UI/SettingsTab.h"
#include "presentation/applet/DM_AccessTools.h"

#include "UiTools/StyleSheets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>

#include <boost/shared_ptr.hpp>

template <class Form>
class SettingsTabBase : public SettingsTab,
                        public QWidget,
                        public hx::delegate::CallBack,
                        public application::DM_AccessTools {
public:
  SettingsTabBase(application::service::DO_Repository& repository, QWidget* parent)
      : QWidget(parent), application::DM_AccessTools(&repository)
  {
    setupUI();
  }
  ~SettingsTabBase() override { disconnect_all(); }

  bool hasChangedDataWhichRequiresReconnect() const override { return false; }
  bool passwordConfirmed() override { return true; }
  QWidget* widget() override { return this; }

  // Builds the form once; a second call does nothing.
  void setupUI()
  {
    if (ui) return;
    ui.reset(new Form);
    ui->setupUi(this);
    setupFontSizes();
    setupButtonAttributes();
    setStyleSheet(styleSheet() + QString::fromStdString(tools::getContextMenuStyle()));
  }

  void setupFontSizes()
  {
    pixelSize14<QLabel>();
    pixelSize14<QPushButton>();
    pixelSize14<QToolButton>();
    pixelSize14<QCheckBox>();
    pixelSize14<QLineEdit>();
    pixelSize14<QGroupBox>();
    pixelSize14<QRadioButton>();
    pixelSize14<QTextEdit>();
    pixelSize14<QComboBox>();
    pixelSize14<QTextBrowser>();
  }
  void setupButtonAttributes()
  {
    for (QPushButton* button : findChildren<QPushButton*>()) button->setAttribute(Qt::WA_LayoutUsesWidgetRect);
  }

protected:
  boost::shared_ptr<Form> ui;

private:
  template <class W>
  void pixelSize14()
  {
    for (W* child : findChildren<W*>()) tools::setPixelSizeTo(child, 14);
  }
};
