#include "transport/detection/RelayAnswer.h"

#include <cstring>

namespace sl {

void RelayAnswer::append(const char* data, std::size_t length)
{
  if (mOverlong || data == nullptr) return;
  const void* nul = std::memchr(data, '\0', length);
  const std::size_t text = nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - data) : length;
  if (text > mMaxBytes - mText.size()) {
    mOverlong = true;
    return;
  }
  mText.append(data, text);
}

bool RelayAnswer::accepted() const
{
  return !mOverlong && !mToken.empty() && mText.find("OK") != std::string::npos &&
         mText.find(mToken) != std::string::npos;
}

}  // namespace sl
