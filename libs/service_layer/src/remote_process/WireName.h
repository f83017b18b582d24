#pragma once
// Reading an enumeration's name out of a received value: a name its table
// does not know makes the whole value undecodable (sl::JsonTypeError), so
// that a damaged state or entry is dropped and logged by the decoder instead
// of being taken with a guessed value. Any thread.
#include "presentation/JsonError.h"

#include <locale>
#include <sstream>
#include <string>

namespace service::detail {

template <class T>
T parseWireName(const std::string& name)
{
  std::istringstream is(name);
  is.imbue(std::locale::classic());
  T value{};
  is >> value;
  if (is.fail()) throw sl::JsonTypeError("unknown name '" + name + "'");
  return value;
}

}  // namespace service::detail
