#include "manager/DelayedStart.h"

#include "command_line/cLArgInteger.h"
#include "command_line/commandLineInterface.h"
#include "threading/ThreadObj.h"
#include "time/Clock.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace hx {
namespace {

const char* const kOptionName = "delayedStart";
constexpr std::int64_t kWaitForever = -1;

// The command line the option was registered with last.
std::atomic<const commandLineInterface*> gRegisteredWith{nullptr};

// One cycle of the wait: two pauses of 1 ms.
void waitOneCycle()
{
  threading::Sleep(1);
  threading::Sleep(1);
}

// The integer at `position` of a parsed occurrence; none when the occurrence
// has no integer there (the option was registered elsewhere with other
// arguments).
std::optional<std::int64_t> integerAt(const CL_CLUSTER& occurrence, std::size_t position)
{
  if (position >= occurrence.values.size()) return std::nullopt;
  const commandLineArgument* value = occurrence.values[position].get();
  if (!value || value->getType() != 1) return std::nullopt;
  return value->intValue;
}

}  // namespace

DelayedStart::DelayedStart(int index) : DelayedStart(index, false) {}

DelayedStart::DelayedStart(int index, bool waitIfNotGiven)
{
  commandLineInterface* commandLine = commandLineInterface::globalInstance(nullptr, 0, nullptr);
  if (commandLine) {
    wait4Index(*commandLine, index, waitIfNotGiven);
  } else if (waitIfNotGiven) {
    for (;;) waitOneCycle();
  }
}

void DelayedStart::setupCommandLine(commandLineInterface& commandLine)
{
  // The remembered object alone is not enough: a parser that was assigned
  // another's content (as the process-wide one is) has lost the option, and
  // a new parser may live where a destroyed one did.
  if (gRegisteredWith.load() == &commandLine && commandLine.hasArgument(kOptionName)) return;
  commandLine.addArgument(kOptionName,
                          "Specifies wait-points during application start. The first\n"
                          "parameter specifys the index , the second, optional, an time-out in ms.\n"
                          "The default value of the second argument is UNDEFINED, means waiting forever.",
                          1, cLArgInteger(), cLArgInteger(kWaitForever));
  gRegisteredWith.store(&commandLine);
}

void DelayedStart::wait4Index(commandLineInterface& commandLine, int index, bool waitIfNotGiven)
{
  setupCommandLine(commandLine);
  // The occurrences a query hands out live only until the parser changes;
  // a copy (taken under the parser's lock) keeps other threads out of them.
  commandLineInterface snapshot(commandLine);

  bool found = false;
  std::int64_t timeOut = kWaitForever;
  for (int n = 0;; ++n) {
    const CL_CLUSTER* occurrence = snapshot.getArgumentList(kOptionName, n);
    if (!occurrence) break;
    // Compared in 64 bits, so that 4294967296 does not name wait point 0.
    if (integerAt(*occurrence, 0) == index) {
      found = true;
      timeOut = integerAt(*occurrence, 1).value_or(kWaitForever);
      break;
    }
  }
  if (!found && !waitIfNotGiven) return;

  // Whole milliseconds of the microsecond clock: two millisecond readings
  // would let a wait end up to 1 ms before its time-out.
  const std::uint64_t startQs = time::time_qs();
  if (timeOut == kWaitForever) {
    for (;;) waitOneCycle();
  }
  do {
    waitOneCycle();
  } while (static_cast<std::int64_t>((time::time_qs() - startQs) / 1000) < timeOut);
}

bool DelayedStart::passWait4Ever(bool& wait4Ever) { return wait4Ever; }

}  // namespace hx
