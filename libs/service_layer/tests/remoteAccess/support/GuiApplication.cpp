#include "remoteAccess/support/GuiApplication.h"

#include "private/TiremApplication.h"

namespace service::testing {

std::shared_ptr<void> makeGuiApplication(const std::string& name)
{
  return std::make_shared<hx::TiremApplication>(name);
}

}  // namespace service::testing
