#include "presentation/UI/SettingsTabs.h"

#include "domainmodel/online/DesiredConnection.h"
#include "service/DO_Repository.h"

SettingsTabs::SettingsTabs(application::service::DO_Repository& repository) : mRepository(repository) {}

SettingsTabs::~SettingsTabs() = default;

void SettingsTabs::overtake()
{
  for (SettingsTab* tab : *this) tab->overtake();
  if (!needReconnect()) return;
  if (const SmartPtr<application::dm::DesiredConnection> wish =
          mRepository.instance<application::dm::DesiredConnection>())
    wish->reconnectIfSettingsChanged();
}

bool SettingsTabs::needReconnect() const
{
  for (const SettingsTab* tab : *this)
    if (tab->hasChangedDataWhichRequiresReconnect()) return true;
  return false;
}

bool SettingsTabs::passwordConfirmed()
{
  for (SettingsTab* tab : *this)
    if (!tab->passwordConfirmed()) return false;
  return true;
}
