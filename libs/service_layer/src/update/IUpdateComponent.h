#pragma once
// service::IUpdateComponent: the interface of the program's updaters, which
// the update service drives: cancel what runs, and whether every operation
// started has finished. EntryPoint is an updater's result for one package
// found or installed. Thread rule: that of the implementing updater.
#include "startup/VersionInfo.h"

#include <string>

namespace service {

class IUpdateComponent {
public:
  struct EntryPoint {
    // The package's main item file on this computer.
    std::string mPath;
    tirem::VersionInfo mVersion;
    std::string mStartParams;
  };

  virtual void cancelUpdate() = 0;
  virtual bool done() const = 0;

protected:
  ~IUpdateComponent() = default;
};

// Equal paths and start parameters, and versions that are equal (neither
// less than the other) or of which either is "any".
bool operator==(const IUpdateComponent::EntryPoint& left, const IUpdateComponent::EntryPoint& right);

}  // namespace service
