// The client's start templates, entered into the registry before main runs,
// in the order the registry looks at their masks.
#include "startup/StartupStrategies.h"
#include "startup/Templates/AsPsExec.h"

namespace {

const bool gRegistered = [] {
  application::controller::gStartupStrategies.add<application::controller::AsPsExec>();
  return true;
}();

}  // namespace
