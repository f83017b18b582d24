#include "ISingleton.h"

namespace hx {

ISingletonBase::~ISingletonBase() = default;

}  // namespace hx
