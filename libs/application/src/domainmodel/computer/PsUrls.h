#pragma once
// application::dm::PsUrls: the addresses of the attached processes that a
// log-on session resource publishes, in the order of its process table.
//
// Written as a complex value "PsUrls": the version text "1.0" (not used on
// reading), then an array of PsUrl values. Reading replaces the list; a
// message of another shape throws the message's error. A plain value; any
// thread.
#include "domainmodel/computer/PsUrl.h"

#include <string>
#include <vector>

namespace application::dm {

class PsUrls : public std::vector<PsUrl>, public sl::ISerializable {
public:
  static constexpr const char* cTypeName = "PsUrls";
  static constexpr const char* cVersion = "1.0";

  PsUrls() = default;
  ~PsUrls() override = default;
  PsUrls(const PsUrls&) = default;
  PsUrls& operator=(const PsUrls&) = default;

  virtual std::string getType() const { return cTypeName; }
  virtual std::string getVersion() const { return cVersion; }

  // The same length and, position by position, PsUrl::equals.
  bool equals(const PsUrls& other) const;
  using sl::ISerializable::equals;

  void serialize(sl::Message& message) const override;
  sl::ISerializable* deserialize(sl::Message& message) override;
};

}  // namespace application::dm
