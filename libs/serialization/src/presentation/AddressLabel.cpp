#include "presentation/AddressLabel.h"

#include <utility>

namespace sl {

AddressLabel::AddressLabel(std::string path, std::string method, bool isStatic)
    : mPath(std::move(path)), mMethod(std::move(method)), mIsStatic(isStatic)
{
}

}  // namespace sl
