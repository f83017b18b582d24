#pragma once
// Small reflected classes shared by the reflection tests.
#include "Reflection.h"
#include "presentation/ISerializable.h"
#include "presentation/Message.h"

#include <string>

namespace sl::testing {

// A value that writes itself as one string and reads it back.
class Tagged : public ISerializable {
public:
  Tagged() = default;
  explicit Tagged(std::string tag) : mTag(std::move(tag)) {}
  void serialize(Message& message) const override { message.WriteString(mTag); }
  ISerializable* deserialize(Message& message) override
  {
    message.ReadString(mTag);
    return this;
  }
  std::string mTag;
};

}  // namespace sl::testing
