/*
 * Runs a refresh so that its settle callback fires once, whether the refresh completes or throws,
 * and the failure still reaches the caller.
 */
#include "ui/shell/refresh_run.h"

#include <exception>
#include <utility>

namespace mivor::ui {

QCoro::Task<void> runThenSettle(RefreshFunction refresh, std::function<void()> settle) {
    std::exception_ptr failure;
    try {
        if (refresh) {
            co_await refresh();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (settle) {
        settle();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace mivor::ui
