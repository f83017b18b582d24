#pragma once
// What every control command shares: the answer objects {"ok":true, ...}
// and {"ok":false,"error":"<why>"} ("ok" first, so that a reader tells the
// outcome at a glance), the command line read as a JSON object, and its
// text fields, and the look-up of a command among the shapes a control
// front takes.
#include <boost/json/object.hpp>

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nsvc::control {

std::string failure(std::string_view why);
std::string success(boost::json::object fields = {});
// The object of a line that is one; empty for any other text.
std::optional<boost::json::object> commandObject(std::string_view line);
// The text of a field; empty when it is absent or no text.
std::string textField(const boost::json::object& command, std::string_view key);

// What a field of a command holds: Count a number not below 0, Integer any
// whole number, IntegerOrText either of those two kinds.
enum class FieldType { Text, Count, Integer, Flag, List, IntegerOrText };
struct CommandField {
  std::string_view name;
  FieldType type;
};
// A command's name and the fields it takes (unused entries stay empty).
struct CommandShape {
  std::string_view name;
  std::array<CommandField, 9> fields;
};
struct ShapedCommand {
  boost::json::object command;
  std::string name;
  // The failure answer when a field is unknown or of another type.
  std::optional<std::string> refusal;
};
// The line's command when it is an object whose "cmd" names one of
// `shapes`; empty for any other line, which another front may take.
std::optional<ShapedCommand> readShapedCommand(std::string_view line, std::span<const CommandShape> shapes);

}  // namespace nsvc::control
