#pragma once
// hx::DelayedStart: a wait point, a numbered place in a program's start
// where the start can be held up on request, for instance to attach a
// debugger to a helper process before it does anything.
//
// Constructing the object is the wait; it carries nothing afterwards. The
// command line decides which wait points wait and for how long:
//   --delayedStart <index> [<time-out in ms>]
// may be given several times; a wait point takes the first occurrence that
// names its index. Without a time-out (or with -1) it waits forever; any
// other negative time-out ends the wait after its first cycle. A wait point
// the command line does not mention costs nothing, unless it is told to wait
// forever then.
//
// The wait blocks the calling thread completely: no queued calls and no Qt
// events run while it lasts, so wait points belong in the start, before an
// event loop runs. Safe from any thread.

namespace hx {

class commandLineInterface;

class DelayedStart {
public:
  // A wait point on the process-wide command line; it does not wait while
  // that command line has no content.
  explicit DelayedStart(int index);
  // As above, but with `waitIfNotGiven` a wait point the command line does
  // not mention (or an absent process-wide command line) waits forever.
  DelayedStart(int index, bool waitIfNotGiven);

  // The wait itself, on any command line (registering the option there).
  // A malformed occurrence is refused and logged by the parser and counts
  // as absent.
  static void wait4Index(commandLineInterface& commandLine, int index, bool waitIfNotGiven);
  // Registers "delayedStart" on the command line unless it is registered
  // there already.
  static void setupCommandLine(commandLineInterface& commandLine);
  // Gives the value of the flag it is handed.
  static bool passWait4Ever(bool& wait4Ever);
};

}  // namespace hx
