#include "domainmodel/values/UUID.h"

#include "RandomPattern.h"

namespace application::dm {

UUID::UUID() : std::string(std::createUID(cTemplate)) {}

}  // namespace application::dm
