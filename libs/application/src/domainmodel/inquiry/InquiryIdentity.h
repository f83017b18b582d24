#pragma once
// application::dm::InquiryIdentity: "Inquiry", "~" and the inquiry's name.
// Compared as a text; an empty text is no inquiry.
#include "domainmodel/values/SerializableIdentity.h"

namespace application::dm {

class InquiryIdentity : public SerializableIdentity {
public:
  static constexpr const char* cTypeName = "Inquiry";

  InquiryIdentity() = default;
  // A text with a type part is taken whole, else it is the name.
  explicit InquiryIdentity(const std::string& text) : SerializableIdentity(cTypeName, text) {}
};

}  // namespace application::dm
