#pragma once
// ApplicationMenu: a tray's two entries of the desktop's application menu,
// About and the settings. The entries are the actions of one menu
// "defaultMac" on a menu bar without parent, carrying the About and
// Preferences menu roles, which a desktop with an application menu takes
// them by. Where the desktop has none (this platform, unix/), the bar is
// made but never shown, and a tray whose context menu lacks the two entries
// gets them appended there, so they stay reachable.
//
// Main thread only. The object owns the bar and its actions; a context menu
// that received them loses them when the object goes.
#include <memory>

class QAction;
class QMenu;
class QString;

class ApplicationMenu {
public:
  virtual ~ApplicationMenu();

  // The entries, with the About and the Preferences role.
  virtual QAction* about() const = 0;
  virtual QAction* settings() const = 0;
  // Shows the entries where the desktop shows them.
  virtual void show() = 0;
  // Shows or hides the settings entry, wherever it stands.
  virtual void setSettingsEntryVisible(bool visible) = 0;

  // The entries with these texts. `lacking` (may be null) is a context menu
  // that holds neither entry: where the desktop has no application menu,
  // both are appended to it after a separator.
  static std::unique_ptr<ApplicationMenu> create(const QString& aboutText, const QString& settingsText,
                                                 QMenu* lacking);
};
