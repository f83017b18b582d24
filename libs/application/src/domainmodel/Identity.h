#pragma once
// application::dm::Identity: the text by which a domain object is known: its
// registered type name, "~" and its name within that type. Nothing in it is
// escaped, so the name may itself hold "~"; the type is the text before the
// first "~". It is a std::string and compares, orders and prints as one.
//
// No operation fails: a text of another form still gives defined parts (no
// "~": empty type, all name). A plain value; any thread.
#include <string>

namespace sl {
class Message;
}

namespace application::dm {

class Identity : public std::string {
public:
  Identity() = default;
  Identity(const std::string& text) : std::string(text) {}
  Identity(const char* text) : std::string(text) {}
  // The text when it already has a type part, else createIdentifier(type,
  // text). A text has no type part when it holds no "~" or begins with one.
  // A type part that is there is kept whatever `type` says.
  Identity(const std::string& type, const std::string& text);

  // The text before the first "~"; empty without one.
  std::string type() const;
  // The text after the first "~"; the whole text without one.
  std::string name() const;
  // Empty, or at most one "~".
  bool hasValidFormat() const;
  // Both type and name non-empty.
  bool hasTypeAndName() const;

  // type + "~" + name; empty for an empty name, whatever the type.
  static std::string createIdentifier(const std::string& type, const std::string& name);
  // The identity of `name` under T's registered type name.
  template <class T>
  static Identity create(const std::string& name)
  {
    return Identity(createIdentifier(T::cTypeName, name));
  }

  // A complex value "Identity" holding the text as one string.
  void serialize(sl::Message& message) const;
  void deserialize(sl::Message& message);
};

}  // namespace application::dm
