#pragma once

// The one event pump of the interface tests: runs what is due now (queued
// calls, zero-time timers, replies a scripted client gives a turn later)
// and what that posts in turn, a bounded number of times. Virtual timers
// are advanced by the tests themselves.

namespace mivor::test {

// How long a test waits, in milliseconds, for something that is sure to
// come (a start-up, a window, a response): generous, so that a busy or small
// machine only makes a test slower, never fails it.
inline constexpr int kUiWaitMs = 60000;

// A turn sends the posted events and processes the pending ones; the default
// is enough for a chain of requests each answered a turn later.
void settle(int turns = 200);

}  // namespace mivor::test
