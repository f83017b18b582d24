#include "domainmodel/user/SupporterConfig.h"

namespace application::dm {

SupporterConfig::~SupporterConfig()
{
  disconnect_all();
}

}  // namespace application::dm
