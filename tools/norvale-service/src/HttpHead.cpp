#include "HttpHead.h"

#include <algorithm>
#include <cctype>

namespace nsvc {

HeaderFields headerFields(std::string_view head)
{
  HeaderFields fields;
  auto end = head.find("\r\n");
  while (end != std::string_view::npos) {
    head.remove_prefix(end + 2);
    end = head.find("\r\n");
    const std::string_view line = head.substr(0, end);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0)
      continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    fields.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return fields;
}

std::optional<std::string> headerValue(const HeaderFields& fields, std::string_view name)
{
  for (const auto& [key, value] : fields)
    if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
      return value;
  return std::nullopt;
}

}  // namespace nsvc
