#pragma once
// application::dm::UUID: a random text identity (participants of inquiries,
// remembered user descriptions, unconfirmed inquiry summaries). A new one
// fills the template "~~~~~~~~-~~~~-4~~~-y~~~-~~~~~~~~~~~~" through std::createUID
// (digits 0-8 and letters); it is no RFC 4122 identifier and is never
// parsed as one. A plain value; a new one may be made on any thread.
#include <string>

namespace application::dm {

class UUID : public std::string {
public:
  // A new random text.
  UUID();
  // The text as it is, unexamined (also empty).
  UUID(const std::string& text) : std::string(text) {}
  UUID(const UUID&) = default;
  UUID& operator=(const UUID&) = default;
  virtual ~UUID() = default;

  virtual std::string getType() const { return "UUID"; }
  virtual std::string getVersion() const { return "1.0"; }

  static constexpr const char* cTemplate = "~~~~~~~~-~~~~-4~~~-y~~~-~~~~~~~~~~~~";
};

}  // namespace application::dm
