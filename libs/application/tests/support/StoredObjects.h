#pragma once
// Server-stored classes of the tests: an account that follows its entry,
// an archive that is read once, and a value class with a codec (a text and
// a number) for the typed reads.
#include "domainmodel/ServerDO.h"
#include "presentation/ISerializable.h"
#include "presentation/Message.h"

#include <string>
#include <vector>

namespace application::testing {

class Account : public dm::ServerDO {
public:
  static constexpr const char* cTypeName = "Account";
  static constexpr const char* cVersion = "2.1";
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
  void combine(const Values& values, const std::string& version) override
  {
    versions.push_back(version);
    dm::ServerDO::combine(values, version);
  }
  void onShutdownBegin() override
  {
    dm::ServerDO::onShutdownBegin();
    ++shutdowns;
  }
  // The version texts handed to combine, in order.
  std::vector<std::string> versions;
  int shutdowns = 0;
};

class Archive : public dm::NotSubscribingServerDO {
public:
  static constexpr const char* cTypeName = "Archive";
  static constexpr const char* cVersion = "1.0";
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
};

class Note : public sl::ISerializable {
public:
  Note() = default;
  Note(std::string text, int number) : text(std::move(text)), number(number) {}
  void serialize(sl::Message& message) const override
  {
    message.WriteString(text);
    message.WriteSignedInt(number);
  }
  sl::ISerializable* deserialize(sl::Message& message) override
  {
    message.ReadString(text);
    message.ReadSignedInt(number);
    return this;
  }
  std::string text;
  int number = 0;
};

}  // namespace application::testing
