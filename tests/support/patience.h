#pragma once

// How long a test waits in real time for something that is sure to come: a
// response, a run's outcome, a set-up step. It bounds only a wait that
// fails, so it is generous: under the sanitizers on a busy two-core machine
// a request over thousands of rows takes tens of seconds. Tests assert the
// order of events, never the time they took.

#include <chrono>

namespace mivor::test {

inline constexpr std::chrono::seconds kPatience{300};

}  // namespace mivor::test
