#pragma once
// Test helpers for the process layer: options that run an argument vector,
// polling with a bound, a real sleeping child that is cleaned up, and the
// replacement of one interface of the Linux layer for one test.
#include "threading/Process.h"
#include "threading/ProcessOptions.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace hx::threading::testing {

// Options that run `arguments` exactly as given; the program is the first
// argument, searched in PATH.
inline ProcessOptions argumentOptions(std::vector<std::string> arguments)
{
  ProcessOptions options("", "", CreationFlagsDefault, CurrentSessionId, "", "", "", "", "", ElevationTypeDefault,
                         0, 0, 0);
  options.setArguments(std::move(arguments));
  return options;
}

// Polls `condition` every 5 ms; false when it still does not hold after `limit`.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A real /bin/sleep child, killed and collected when the object goes.
class SleepingChild {
public:
  explicit SleepingChild(const char* seconds = "30")
  {
    mStarted = mProcess.executeProcess(argumentOptions({"/bin/sleep", seconds})) == NoError;
  }
  ~SleepingChild()
  {
    mProcess.terminate();
    mProcess.wait(true);
  }
  bool started() const { return mStarted; }
  long pid() const { return mProcess.getProcessId(); }
  Process& process() { return mProcess; }

private:
  Process mProcess;
  bool mStarted = false;
};

// Installs `replacement` with `install` (setSessionLayer and its kin) for the
// life of the object; the previous object comes back afterwards.
template <class Layer>
class ScopedLayer {
public:
  using Install = Layer* (*)(Layer*);
  ScopedLayer(Install install, Layer& replacement) : mInstall(install), mPrevious(install(&replacement)) {}
  ~ScopedLayer() { mInstall(mPrevious); }
  ScopedLayer(const ScopedLayer&) = delete;
  ScopedLayer& operator=(const ScopedLayer&) = delete;

private:
  Install mInstall;
  Layer* mPrevious;
};

}  // namespace hx::threading::testing
