/*
 * Checks that the database library links by calling its anchor function and expecting zero.
 */
#include <gtest/gtest.h>

namespace mivor {
int database_placeholder_anchor();
namespace {
TEST(DatabaseLayerTest, Links) { EXPECT_EQ(database_placeholder_anchor(), 0); }
}  // namespace
}  // namespace mivor
