#include "startup/ToolPackage.h"

namespace tirem {

ToolPackage::~ToolPackage() = default;

}  // namespace tirem
