#pragma once
// The names the stand-in instance (ps_test_instance) runs under, so that a
// test process that takes them reaches the same change counter, records and
// per-user settings. The fixture sets them for a test and restores the old
// ones after it.
#include "private/TiremApplicationBase.h"

#include <QtCore/QCoreApplication>

namespace service::testing {

inline constexpr const char* cInstanceApplication = "norvale client";

class InstanceNames {
public:
  InstanceNames()
    : mOrganisation(QCoreApplication::organizationName()), mApplication(QCoreApplication::applicationName())
  {
    QCoreApplication::setOrganizationName(QString::fromUtf8(hx::cOrganizationName));
    QCoreApplication::setApplicationName(QString::fromUtf8(cInstanceApplication));
  }
  ~InstanceNames()
  {
    QCoreApplication::setOrganizationName(mOrganisation);
    QCoreApplication::setApplicationName(mApplication);
  }
  InstanceNames(const InstanceNames&) = delete;
  InstanceNames& operator=(const InstanceNames&) = delete;

private:
  QString mOrganisation;
  QString mApplication;
};

}  // namespace service::testing
