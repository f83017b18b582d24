#pragma once
// ApplicationMenu_unix: the application menu on a desktop without one (X11).
// The menu bar and its actions are made as on a desktop with an application
// menu, but the bar is never shown: a bar without parent would be a stray
// window here. The entries reach the user through the context menu instead,
// which either holds its own (the remote host's) or is given both actions
// after a separator (the customer module's). Main thread only.
#include "presentation/UI/ApplicationMenu.h"

#include <memory>

class QMenuBar;

class ApplicationMenu_unix : public ApplicationMenu {
public:
  ApplicationMenu_unix(const QString& aboutText, const QString& settingsText, QMenu* lacking);
  ~ApplicationMenu_unix() override;

  QAction* about() const override { return mAbout; }
  QAction* settings() const override { return mSettings; }
  // Nothing shows: the entries are in the context menu.
  void show() override;
  void setSettingsEntryVisible(bool visible) override;

  // The bar as made, for the tests' inspection; never shown.
  QMenuBar* menuBar() const { return mBar.get(); }

private:
  std::unique_ptr<QMenuBar> mBar;
  QAction* mAbout = nullptr;
  QAction* mSettings = nullptr;
};
