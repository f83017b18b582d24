#include "control/CommandAnswer.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

namespace nsvc::control {

namespace json = boost::json;

std::string failure(std::string_view why)
{
  return json::serialize(json::object{{"ok", false}, {"error", why}});
}

std::string success(json::object fields)
{
  json::object answer{{"ok", true}};
  for (auto& [key, value] : fields)
    answer[key] = std::move(value);
  return json::serialize(answer);
}

std::optional<json::object> commandObject(std::string_view line)
{
  json::error_code error;
  json::value value = json::parse(line, error);
  if (error || !value.is_object())
    return std::nullopt;
  return std::move(value.as_object());
}

std::string textField(const json::object& command, std::string_view key)
{
  const auto* value = command.if_contains(key);
  return value && value->is_string() ? std::string(value->as_string()) : std::string();
}

}  // namespace nsvc::control
