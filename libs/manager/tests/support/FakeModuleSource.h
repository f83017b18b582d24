#pragma once
// A module source whose own path and own version entries a test sets; while
// it lives it is the installed source. Property lists are read for real.
#include "io/unix/ModuleSource.h"

#include <optional>
#include <string>

namespace norvale::testing {

class FakeModuleSource : public hx::platform::ModuleSource {
public:
  FakeModuleSource() { previous_ = hx::platform::setModuleSource(this); }
  ~FakeModuleSource() override { hx::platform::setModuleSource(previous_); }

  std::string path = "/opt/norvale/Tool.app/Contents/MacOS/Tool";
  std::optional<std::string> shortVersion = "3.1.4";  // "CFBundleShortVersionString"
  std::optional<std::string> buildNumber = "15";      // "CFBundleVersion"

  std::string executablePath() override { return path; }
  bool ownEntry(const std::string& key, std::string& value) override
  {
    const std::optional<std::string>& entry = key == "CFBundleVersion"              ? buildNumber
                                              : key == "CFBundleShortVersionString" ? shortVersion
                                                                                    : none_;
    if (entry)
      value = *entry;
    return entry.has_value();
  }

private:
  hx::platform::ModuleSource* previous_;
  const std::optional<std::string> none_;
};

}  // namespace norvale::testing
