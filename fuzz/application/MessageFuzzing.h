#pragma once
// Reading model values from arbitrary message texts: the text goes once to
// a JSON and once to an XML message, and the value is read from each. A
// JSON message throws on what it cannot read, which is a defined answer;
// anything else that escapes, and every crash or sanitizer report, is a
// finding.
#include "presentation/JsonError.h"
#include "presentation/JsonMessage.h"
#include "presentation/XmlMessage.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzing {

template <class Read>
void readFromJsonAndXml(const std::string& text, Read read)
{
  {
    sl::JsonMessage json;
    json.reset(text);
    try {
      read(static_cast<sl::Message&>(json));
    } catch (const sl::JsonError&) {
    }
  }
  {
    sl::XmlMessage xml;
    xml.reset(text);
    read(static_cast<sl::Message&>(xml));
  }
}

// A fresh T read from the text through both messages.
template <class T>
void readValue(const std::string& text)
{
  readFromJsonAndXml(text, [](sl::Message& m) {
    T value;
    value.deserialize(m);
  });
}

// A JSON message parsed from a text that depends on no input, for a target
// to parse once and copy for each read (a copy reads from the start).
inline sl::JsonMessage parsedOnce(const std::string& text)
{
  sl::JsonMessage message;
  message.reset(text);
  return message;
}

inline std::string textOf(const std::uint8_t* data, std::size_t size)
{
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace fuzzing
