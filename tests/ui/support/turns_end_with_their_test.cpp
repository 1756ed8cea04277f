#include "turns_end_with_their_test.h"

#include "settle.h"

namespace mivor::test {

void TurnsEndWithTheirTest::OnTestEnd(const testing::TestInfo&) {
    // As many turns as a test's own pump: enough for a failed request's
    // waiter and what it posts in turn.
    settle(20);
}

}  // namespace mivor::test
