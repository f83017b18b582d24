#include "domainmodel/authentication/Authentication.h"

namespace application::dm {

Authentication::~Authentication()
{
  disconnect_all();
}

}  // namespace application::dm
