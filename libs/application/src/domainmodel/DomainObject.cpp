#include "domainmodel/DomainObject.h"

namespace application::dm {

DomainObject::~DomainObject() = default;

}  // namespace application::dm
