#include "network/ServerAddressAnswer.h"

#include "StringUtils.h"

#include <boost/json.hpp>

namespace service {

std::string trimServerAddress(const std::string& text) { return std::str_trim(text, std::string(" '\"\n\t")); }

std::optional<std::string> serverAddressFromAnswer(const std::string& answer)
{
  boost::system::error_code error;
  const boost::json::value parsed = boost::json::parse(answer, error);
  if (error || !parsed.is_array()) return std::nullopt;
  const boost::json::array& list = parsed.as_array();
  if (list.empty()) return std::nullopt;
  for (const boost::json::value& element : list)
    if (!element.is_string()) return std::nullopt;
  std::string address = trimServerAddress(std::string(list.front().as_string()));
  if (address.empty()) return std::nullopt;
  return address;
}

}  // namespace service
