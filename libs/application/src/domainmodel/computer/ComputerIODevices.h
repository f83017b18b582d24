#pragma once
// application::dm::ComputerIODevices, "ComputerIODevices" version "1.0":
// this computer's screen, keyboard, mouse and desktop as a session's
// device policy wants them. One local object per process; the local
// computer applies an inquiry's policy while the local user presents and
// restores what was there before when the session goes.
//
// Thread rule: the main thread.
#include "domainmodel/DomainObject.h"
#include "domainmodel/computer/ComputerIODevicesPolicy.h"

#include <string>

namespace application::dm {

class ComputerIODevices : public DomainObjectTraits<LocalObject> {
public:
  static constexpr const char* cTypeName = "ComputerIODevices";
  static constexpr const char* cVersion = "1.0";
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }

  // Puts the devices into the policy's state; the state before the first
  // apply is remembered for tryRestore.
  virtual void apply(ComputerIODevicesPolicy policy) = 0;
  // Puts the remembered state back, once; without one nothing changes.
  virtual void tryRestore() = 0;
};

}  // namespace application::dm
