#pragma once
// The header fields of HttpRequest::head, in order, names as sent. Pure
// function; the front end has checked the head already.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nsvc {

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

HeaderFields headerFields(std::string_view head);
// The value of the first field named `name` (any case); empty when none.
std::optional<std::string> headerValue(const HeaderFields& fields, std::string_view name);

}  // namespace nsvc
