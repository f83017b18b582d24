#pragma once
// xml::Attribute: a cheap handle of one attribute inside an xml::Document;
// it owns nothing and is valid as long as its document holds the attribute.
// A handle may be null: every operation on it is harmless and gives null.
// Used by one thread at a time, like its document.
#include "xml/RapidXmlFwd.h"

namespace xml {

class Attribute {
public:
  Attribute() = default;
  explicit Attribute(rapidxml::xml_attribute<char>* attribute) : mAttribute(attribute) {}

  bool isNull() const { return mAttribute == nullptr; }
  explicit operator bool() const { return mAttribute != nullptr; }
  rapidxml::xml_attribute<char>* get() const { return mAttribute; }

  // Null for a null handle; otherwise the text, empty when there is none.
  const char* name() const;
  const char* value() const;
  // `defaultValue` for a null handle, otherwise the value.
  const char* defValue(const char* defaultValue) const;
  // The next attribute of the same element with exactly that name, or the
  // next one at all without a name; null for an attribute of no element.
  Attribute next(const char* name = nullptr) const;

  bool operator==(const Attribute&) const = default;

private:
  rapidxml::xml_attribute<char>* mAttribute = nullptr;
};

}  // namespace xml
