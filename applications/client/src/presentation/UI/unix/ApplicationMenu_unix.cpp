#include "presentation/UI/unix/ApplicationMenu_unix.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

ApplicationMenu_unix::ApplicationMenu_unix(const QString& aboutText, const QString& settingsText, QMenu* lacking)
    : mBar(std::make_unique<QMenuBar>(nullptr))
{
  QMenu* menu = mBar->addMenu(QStringLiteral("defaultMac"));
  mAbout = new QAction(aboutText, mBar.get());
  mAbout->setMenuRole(QAction::AboutRole);
  mSettings = new QAction(settingsText, mBar.get());
  mSettings->setMenuRole(QAction::PreferencesRole);
  menu->addAction(mAbout);
  menu->addAction(mSettings);
  if (lacking) {
    lacking->addSeparator();
    lacking->addAction(mAbout);
    lacking->addAction(mSettings);
  }
}

ApplicationMenu_unix::~ApplicationMenu_unix() = default;

void ApplicationMenu_unix::show() {}

void ApplicationMenu_unix::setSettingsEntryVisible(bool visible) { mSettings->setVisible(visible); }

std::unique_ptr<ApplicationMenu> ApplicationMenu::create(const QString& aboutText, const QString& settingsText,
                                                         QMenu* lacking)
{
  return std::make_unique<ApplicationMenu_unix>(aboutText, settingsText, lacking);
}
