#pragma once
// application::dm::SerializableIdentity: an identity text that travels as a
// plain JSON string, so that the typed identities can be arguments and
// results of remote functions. Reading a value of another kind throws, as
// every codec read does; the caller's decoding catches it.
//
// A plain value; any thread.
#include "domainmodel/Identity.h"
#include "presentation/ISerializable.h"

#include <string>

namespace application::dm {

class SerializableIdentity : public Identity, public sl::ISerializable {
public:
  SerializableIdentity() = default;
  SerializableIdentity(const std::string& text) : Identity(text) {}
  SerializableIdentity(const std::string& type, const std::string& text) : Identity(type, text) {}
  SerializableIdentity(const SerializableIdentity&) = default;
  SerializableIdentity& operator=(const SerializableIdentity&) = default;
  ~SerializableIdentity() override;

  void serialize(sl::Message& message) const override;
  sl::ISerializable* deserialize(sl::Message& message) override;
};

}  // namespace application::dm
