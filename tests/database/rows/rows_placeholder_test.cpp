/*
 * Checks only that rows_placeholder_anchor links and returns 0.
 */
#include <gtest/gtest.h>

namespace mivor {
int rows_placeholder_anchor();
namespace {
TEST(RowsLayerTest, Links) { EXPECT_EQ(rows_placeholder_anchor(), 0); }
}  // namespace
}  // namespace mivor
