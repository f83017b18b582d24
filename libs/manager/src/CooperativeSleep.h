#pragma once
#include "delegate/SmartPtr.h"

#include <functional>

namespace hx::threading {
class CountableEvent;
}
// A short pause in a polling loop that does not stop the waiting thread's
// work: on the thread of the application object (the Qt main thread) it
// lets the pending Qt events run once, which also works off the main
// thread's queued calls; on any other thread it runs that thread's queued
// calls while it waits. Callers test their own condition and deadline
// around it, and must expect state that those calls change to differ
// afterwards.

// On the main thread: one round of pending Qt events (without waiting for
// new ones), then at most 1 ms, whatever `ms` asks for. Elsewhere: `ms`
// milliseconds of hx::threading::SleepEx (queued calls run; a plain sleep
// on a thread without a queue), then at most 1 ms more.
void performSleepEx(unsigned int ms);

// The same pause, ended early once `event` is signalled (its count is 0),
// so that a caller polling for the end of an operation that counts on
// `event` learns of it at once instead of at the next round. On the main
// thread one round of pending Qt events, then at most 1 ms of waiting for
// the event; elsewhere at most `ms` milliseconds of
// hx::threading::WaitForObjectEx (queued calls run). True when the event is
// signalled on return.
bool performWaitEx(SmartPtr<hx::threading::CountableEvent>& event, unsigned int ms);

// Tests `done`, and between two tests makes the 1 ms pause above, until it
// holds (true) or `limitMs` have passed (false). The limit is a steady
// deadline: the process clock counts whole milliseconds and follows the
// wall clock, so a wait measured with it could end early, or early or late
// by a clock step.
bool performSleepUntil(unsigned int limitMs, const std::function<bool()>& done);
