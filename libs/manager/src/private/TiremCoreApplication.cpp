#include "private/TiremCoreApplication.h"

namespace hx {

TiremCoreApplication::TiremCoreApplication(const std::string& applicationName)
    : QCoreApplication(qtArgc(), qtArgv()), TiremApplicationBase(applicationName)
{
}

TiremCoreApplication::~TiremCoreApplication() = default;

}  // namespace hx
