#pragma once
// Reads a JSON list of [name, value] string pairs, as header lists and store
// fields travel; each pair goes to `sink(name, value)` in order. False, with
// the pairs before the bad one already given, when the value is not a list
// or an item is not a pair of two strings.
#include <boost/json/value.hpp>

#include <string>

namespace nsvc {

template <class Sink>
bool readStringPairs(const boost::json::value& value, Sink&& sink)
{
  if (!value.is_array())
    return false;
  for (const auto& item : value.as_array()) {
    const auto* pair = item.if_array();
    if (!pair || pair->size() != 2 || !(*pair)[0].is_string() || !(*pair)[1].is_string())
      return false;
    sink(std::string((*pair)[0].as_string()), std::string((*pair)[1].as_string()));
  }
  return true;
}

}  // namespace nsvc
