#pragma once
// application::dm::ComputerIdentity: the identity of a computer, type
// "Computer" and the computer's name; the empty identity for an empty name.
// A text that already has a type part ("Computer~pc1") is taken as the
// complete identity. A plain value.
#include "domainmodel/Identity.h"

namespace application::dm {

class ComputerIdentity : public Identity {
public:
  static constexpr const char* cTypeName = "Computer";

  ComputerIdentity() = default;
  explicit ComputerIdentity(const std::string& name) : Identity(cTypeName, name) {}
};

}  // namespace application::dm
