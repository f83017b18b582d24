#pragma once
// SettingsTabExtentedInRH: the remote host's settings page "Erweitert": the
// company ID of the IT supporter who receives this computer's support
// requests, and the switch that lets the Print key start the problem
// report. While the user types the ID the page looks the company up and
// shows its name, e-mail and logo, the field's border green when found and
// orange when not (or when the text is no company ID at all, at once and
// without a look-up).
//
// Each look-up is numbered; only the answer to the latest one changes the
// views, so an earlier prefix's company (or "not found") never stands
// beside the typed ID. Answers reach the page on its thread, never inside
// the call that starts the look-up, and are dropped once the page is gone.
//
// Applying stores the normalised text (blanks and a leading "F" removed)
// whatever it is, and the switch; neither needs a reconnect. Main thread
// only.
#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "presentation/UI/SettingsTabBase.h"

#include <cstdint>

namespace Ui {
class SettingsTabExtentedInRH;
}
namespace application::dm {
class CompanyAccount;
}

class SettingsTabExtentedInRH : public SettingsTabBase<Ui::SettingsTabExtentedInRH> {
  Q_OBJECT

public:
  // The ID field's border: found, and not found or no ID.
  static const char* const cFoundStyle;
  static const char* const cNotFoundStyle;

  SettingsTabExtentedInRH(application::service::DO_Repository& repository, QWidget* parent);
  ~SettingsTabExtentedInRH() override;

  void overtake() override;
  void overtakeFromRequestSupportGroupBox();
  void prefillRequestSupportGroupBox();
  void prefillView();
  // Starts the look-up of the entered company, or resets the company views.
  void updateDynamicViews();
  void setCompanySpecificViews(const SmartPtr<application::dm::CompanyAccount>& account);
  void resetCompanySpecificViews(hx::ErrorID error);
  void bindEvents();
  void setup();
  // Hides the page; whether it was visible.
  bool hide();

private Q_SLOTS:
  void onCompanyIdChanged(const QString& text);
  void onLinkCompanyIdFAQClicked();

private:
  std::uint64_t mLookup = 0;
};
