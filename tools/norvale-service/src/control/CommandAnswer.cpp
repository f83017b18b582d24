#include "control/CommandAnswer.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <algorithm>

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

namespace {

bool holds(FieldType type, const json::value& value)
{
  const bool integer = value.is_int64() || value.is_uint64();
  switch (type) {
    case FieldType::Text: return value.is_string();
    case FieldType::Count: return (value.is_int64() && value.as_int64() >= 0) || value.is_uint64();
    case FieldType::Integer: return integer;
    case FieldType::Flag: return value.is_bool();
    case FieldType::List: return value.is_array();
    case FieldType::IntegerOrText: return integer || value.is_string();
  }
  return false;
}

bool wellFormed(const CommandShape& shape, const json::object& command)
{
  for (const auto& member : command) {
    const std::string_view key = member.key();
    if (key == "cmd")
      continue;
    const auto field = std::find_if(shape.fields.begin(), shape.fields.end(), [&](const CommandField& entry) {
      return !entry.name.empty() && entry.name == key;
    });
    if (field == shape.fields.end() || !holds(field->type, member.value()))
      return false;
  }
  return true;
}

}  // namespace

std::optional<ShapedCommand> readShapedCommand(std::string_view line, std::span<const CommandShape> shapes)
{
  auto parsed = commandObject(line);
  if (!parsed)
    return std::nullopt;
  ShapedCommand read{std::move(*parsed), std::string(), std::nullopt};
  read.name = textField(read.command, "cmd");
  const auto shape =
      std::find_if(shapes.begin(), shapes.end(), [&](const CommandShape& entry) { return entry.name == read.name; });
  if (shape == shapes.end())
    return std::nullopt;
  if (!wellFormed(*shape, read.command))
    read.refusal = failure("the command " + read.name + " takes no such field, or one of another type");
  return read;
}

}  // namespace nsvc::control
