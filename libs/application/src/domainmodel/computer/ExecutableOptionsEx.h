#pragma once
// application::dm::ExecutableOptionsEx: the start options in the form the
// remote function "runAsAttached" takes: the nine values of
// ExecutableOptions inside a complex value "ExecutableOptionsEx" that opens
// with the version text "1.0". Every version reads alike. A plain value;
// any thread.
#include "domainmodel/computer/ExecutableOptions.h"

namespace application::dm {

class ExecutableOptionsEx : public ExecutableOptions {
public:
  static constexpr const char* cTypeName = "ExecutableOptionsEx";
  static constexpr const char* cVersion = "1.0";

  ExecutableOptionsEx() = default;
  explicit ExecutableOptionsEx(const ExecutableOptions& options) : ExecutableOptions(options) {}

  void serialize(sl::Message& message) const override;
  sl::ISerializable* deserialize(sl::Message& message) override;
};

}  // namespace application::dm
