#pragma once

// A test that ends with requests still open leaves work for a later turn:
// its scripted client fails the waiting requests when it is destroyed, and
// their waiters resume a turn later (OneShot), logging their failures. Left
// alone, that turn comes in the next test's first pump, where its records
// reach that test's log sink and its code runs in that test's scene. This
// listener runs those turns right after each test's fixture is gone, so
// every test starts with nothing of an earlier one still to run, whatever
// the order, filter or repeat count.

#include <gtest/gtest.h>

namespace mivor::test {

class TurnsEndWithTheirTest : public testing::EmptyTestEventListener {
public:
    // Runs the turns due now; GoogleTest calls it on the test's thread after
    // the fixture is destroyed and before the next test's fixture is made.
    void OnTestEnd(const testing::TestInfo& test) override;
};

}  // namespace mivor::test
