/*
 * Turns a millisecond budget into microseconds and builds the time-out failure withBudget raises.
 */
#include "core/async/with_budget.h"

#include "core/errors.h"

#include <fmt/format.h>

#include <limits>

namespace mivor::core::async::detail {

std::int64_t budgetMicros(std::int64_t budgetMs) {
    constexpr std::int64_t kMaxMs = std::numeric_limits<std::int64_t>::max() / 1000;
    // Saturates rather than wrapping: 250 gives 250000, while anything above max/1000 gives the
    // int64 maximum.
    return budgetMs > kMaxMs ? std::numeric_limits<std::int64_t>::max() : budgetMs * 1000;
}

std::exception_ptr budgetTimeout(const std::string& requestId, std::int64_t budgetMs) {
    return std::make_exception_ptr(
        TimeoutException(budgetMicros(budgetMs),
                         fmt::format("Request {} timed out after {}ms", requestId, budgetMs)));
}

}  // namespace mivor::core::async::detail
