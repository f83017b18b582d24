#pragma once
// What every control command shares: the answer objects {"ok":true, ...}
// and {"ok":false,"error":"<why>"} ("ok" first, so that a reader tells the
// outcome at a glance), the command line read as a JSON object, and its
// text fields.
#include <boost/json/object.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace nsvc::control {

std::string failure(std::string_view why);
std::string success(boost::json::object fields = {});
// The object of a line that is one; empty for any other text.
std::optional<boost::json::object> commandObject(std::string_view line);
// The text of a field; empty when it is absent or no text.
std::string textField(const boost::json::object& command, std::string_view key);

}  // namespace nsvc::control
