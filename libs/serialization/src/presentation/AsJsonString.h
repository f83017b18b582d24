#pragma once
// sl::asJsonString: the compact JSON text of one value, written by the
// codec of its type record into a new sl::JsonMessage; a single value is a
// one-element array ([true] for the boolean true).
//
// Any thread. Values the codec cannot write leave the array empty (the
// codec logs it).
#include "Reflection.h"
#include "presentation/JsonMessage.h"

#include <string>

namespace sl {

template <class T>
std::string asJsonString(const T& value)
{
  JsonMessage message;
  detail::writeWith(RpcProperty<T>::getStaticTypeInfo(), message, &value);
  return message.takeCompactString();
}

}  // namespace sl
