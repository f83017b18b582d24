#pragma once
// SettingsTab: one page of a settings dialog, as the dialog applies it.
// A page edits one area of the configuration; it writes its values only when
// the dialog applies it (overtake) and tells whether what it changed needs a
// new connection to the server. Pages are widgets owned by their dialog and
// never destroyed through this interface (hence no virtual destructor).
//
// Main thread only.
class QWidget;

class SettingsTab {
public:
  // Writes the values edited on the page into the configuration.
  virtual void overtake() = 0;
  // True when the page holds, or has applied, a change that needs a new
  // connection to the server.
  virtual bool hasChangedDataWhichRequiresReconnect() const = 0;
  // True when the page's password fields agree; a page answering false has
  // told the user why.
  virtual bool passwordConfirmed() = 0;
  // The page as widget, for the dialog's page stack.
  virtual QWidget* widget() = 0;

protected:
  ~SettingsTab() = default;
};
