#pragma once
// hx::TiremCoreApplication: the application object of a process without
// widgets, a QCoreApplication joined with hx::TiremApplicationBase (see
// there), and the singleton of its type.
#include "ISingleton.h"
#include "private/TiremApplicationBase.h"

#include <QCoreApplication>

#include <string>

namespace hx {

class TiremCoreApplication : public QCoreApplication,
                             public TiremApplicationBase,
                             public ISingleton<TiremCoreApplication> {
public:
  explicit TiremCoreApplication(const std::string& applicationName);
  ~TiremCoreApplication() override;

  using TiremApplicationBase::exec;
  using TiremApplicationBase::exit;
};

}  // namespace hx
