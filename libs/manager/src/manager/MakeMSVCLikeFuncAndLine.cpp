#include "manager/MakeMSVCLikeFuncAndLine.h"

#include <string_view>

std::string MakeMSVCLikeFuncAndLine(const char* signature, int line)
{
  const std::string_view text = signature ? std::string_view(signature) : std::string_view();
  const std::string_view head = text.substr(0, text.find('('));
  const std::size_t blank = head.rfind(' ');
  const std::string_view name = blank == std::string_view::npos ? head : head.substr(blank + 1);
  std::string result(name);
  result += " (Line ";
  result += std::to_string(line);
  result += ')';
  return result;
}
