/*
 * Wraps the worker's getAll request as a coroutine that yields a deck's month sections or throws.
 */
#include "ui/stats/stats_controller.h"

#include "core/errors.h"

#include <utility>

namespace mivor::ui {

QCoro::Task<std::vector<app::StatsMonthSection>> StatsController::getAll(std::string deckUuid,
                                                                         std::optional<std::string> fromMonth,
                                                                         std::optional<std::string> toMonth) {
    app::StatsGetAllRequest request;
    request.deckUuid = std::move(deckUuid);
    request.fromMonth = std::move(fromMonth);
    request.toMonth = std::move(toMonth);
    // This suspends until the worker answers. Failures come out of here as exceptions, not as an
    // empty response.
    auto response = co_await sendOrThrow(client(), std::move(request), "getAll");
    // A successful response can still lack its sections. That case is thrown too, so a missing
    // list is not mistaken for an empty one.
    if (!response.sections) {
        throw core::PlainException("getAll returned null sections");
    }
    co_return std::move(*response.sections);
}

}  // namespace mivor::ui
