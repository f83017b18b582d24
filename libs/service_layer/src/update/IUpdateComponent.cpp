#include "update/IUpdateComponent.h"

namespace service {

bool operator==(const IUpdateComponent::EntryPoint& left, const IUpdateComponent::EntryPoint& right)
{
  const bool sameVersion = left.mVersion.isAny() || right.mVersion.isAny() ||
                           (!left.mVersion.less(right.mVersion) && !right.mVersion.less(left.mVersion));
  return left.mPath == right.mPath && sameVersion && left.mStartParams == right.mStartParams;
}

}  // namespace service
