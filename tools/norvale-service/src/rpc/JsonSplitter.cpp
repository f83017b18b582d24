#include "rpc/JsonSplitter.h"

namespace nsvc::rpc {

bool JsonSplitter::feed(std::string_view bytes, std::vector<std::string>& texts)
{
  if (failed_)
    return false;
  for (const char c : bytes) {
    if (inString_) {
      if (!outerString_)
        buffer_ += c;
      if (escaped_)
        escaped_ = false;
      else if (c == '\\')
        escaped_ = true;
      else if (c == '"')
        inString_ = false;
    } else if (c == '"') {
      inString_ = true;
      outerString_ = depth_ == 0;
      if (!outerString_)
        buffer_ += c;
    } else if (c == '{' || c == '[') {
      ++depth_;
      buffer_ += c;
    } else if (c == '}' || c == ']') {
      if (depth_ == 0)
        continue;  // a stray closing byte between texts
      buffer_ += c;
      if (--depth_ == 0) {
        texts.push_back(std::move(buffer_));
        buffer_.clear();
      }
    } else if (depth_ > 0) {
      buffer_ += c;
    }
    if (buffer_.size() > maxText_) {
      failed_ = true;
      buffer_.clear();
      buffer_.shrink_to_fit();
      return false;
    }
  }
  return true;
}

}  // namespace nsvc::rpc
