#pragma once
// The parameters of a domain object's remote function, decoded from their
// JSON text as the owner's receiver decodes them: false for a text that
// does not read, which the receiver answers without calling the function.
#include "presentation/ArgCoder.h"
#include "presentation/JsonMessage.h"

#include <string>
#include <tuple>
#include <utility>

namespace fuzzing {

template <class Value>
bool decodeParameter(const std::string& text, Value& value)
{
  std::tuple<Value> values;
  try {
    sl::JsonMessage message;
    message.reset(text);
    sl::detail::readValues(values, message, std::make_index_sequence<1>{});
  } catch (...) {
    return false;
  }
  value = std::get<0>(values);
  return true;
}

}  // namespace fuzzing
