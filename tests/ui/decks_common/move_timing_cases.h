#pragma once

// The rows every host of the move dialog runs: the worker answers a move
// before or after the dialog's wait limit, with success or with a failure.
// An answer after the limit is no failure of its own: the screen says the
// move goes on, then shows what the answer says.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace mivor::test {

struct MoveTimingCase {
    const char* name;
    // The answer comes after the dialog stopped waiting.
    bool late;
    bool succeeds;
};

inline std::ostream& operator<<(std::ostream& out, const MoveTimingCase& row) { return out << row.name; }

inline auto moveTimingCases() {
    return testing::Values(MoveTimingCase{"QuickSuccess", false, true}, MoveTimingCase{"QuickFailure", false, false},
                           MoveTimingCase{"LateSuccess", true, true}, MoveTimingCase{"LateFailure", true, false});
}

inline std::string moveTimingCaseName(const testing::TestParamInfo<MoveTimingCase>& info) {
    return info.param.name;
}

}  // namespace mivor::test
