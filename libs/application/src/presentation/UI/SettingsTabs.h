#pragma once
// SettingsTabs: the pages of one settings dialog in the order the dialog
// added them (list rows and page stack alike), with what the dialog's OK
// does to all of them: apply them, ask whether a reconnect is needed, and
// check their passwords. The pages are not owned.
//
// Main thread only.
#include "presentation/UI/SettingsTab.h"
#include "presentation/applet/DM_AccessTools.h"

#include <deque>

class SettingsTabs : public std::deque<SettingsTab*>, public application::DM_AccessTools {
public:
  explicit SettingsTabs(application::service::DO_Repository& repository);
  ~SettingsTabs() override;

  // Applies every page in order; then, when a page reports a change that
  // needs it, lets the connection wish reconnect once.
  void overtake();
  // Whether some page reports a change that needs a reconnect (asked in
  // order, up to the first that does).
  bool needReconnect() const;
  // False at the first page whose passwords disagree; later pages are not
  // asked.
  bool passwordConfirmed();

private:
  application::service::DO_Repository& mRepository;
};
