#include "command_line/clPtr.h"

#include "command_line/commandLineArgument.h"

namespace hx {

clPtr::clPtr() noexcept = default;

clPtr::clPtr(commandLineArgument* owned) noexcept : object_(owned) {}

clPtr::clPtr(const clPtr& other) : object_(other.object_ ? other.object_->getCopy(nullptr) : nullptr) {}

clPtr::clPtr(clPtr&& other) noexcept = default;

clPtr& clPtr::operator=(const clPtr& other)
{
  if (this == &other) return *this;
  object_.reset();
  if (other.object_) object_.reset(other.object_->getCopy(nullptr));
  return *this;
}

clPtr& clPtr::operator=(clPtr&& other) noexcept = default;

clPtr::~clPtr() = default;

}  // namespace hx
