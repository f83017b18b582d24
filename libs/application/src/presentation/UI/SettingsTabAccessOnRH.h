#pragma once
// SettingsTabAccessOnRH: the remote host's settings page "Zugriff": this
// computer's ID, the access password with its confirmation, whether remote
// access is allowed, and the settings password with its confirmation and
// its switch. The fields are read from the configuration when the page is
// built and written back only in overtake; the passwords go to the
// configuration in clear text, which keeps them protected, and appear in no
// log line.
//
// passwordConfirmed compares each password with its confirmation byte for
// byte (both pairs, whether the settings password is switched on or not):
// a differing pair gets red borders, the others grey, and the page tells
// the user in an information dialog. Applying never asks for a reconnect.
//
// Main thread only.
#include "presentation/UI/SettingsTabBase.h"

namespace Ui {
class SettingsTabAccessOnRH;
}

class SettingsTabAccessOnRH : public SettingsTabBase<Ui::SettingsTabAccessOnRH> {
public:
  static constexpr const char* cRed = "#c92f06";
  static constexpr const char* cGrey = "#c7c7c4";

  SettingsTabAccessOnRH(application::service::DO_Repository& repository, QWidget* parent);
  ~SettingsTabAccessOnRH() override;

  void overtake() override;
  bool passwordConfirmed() override;

  void setAllowRemoteAccessCheckboxStatus();
  void setComputerName();
  void setRemoteAccessPW();
  void setSettingsPWCheckboxStatus();
  void setSettingsPW();
  void overtakeAllowRemoteAccess();
  void overtakeRemoteAccessPW();
  void overtakeSettingsPW();
  void overtakeEnableSettingsPW();
};
