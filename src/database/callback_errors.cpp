/*
 * Keeps the first exception captured in a callback until rethrowPending clears and rethrows it;
 * later captures are dropped.
 */
#include "database/callback_errors.h"

#include <utility>

namespace mivor::db {

void CallbackErrors::capture() noexcept {
    if (!m_pending) {
        m_pending = std::current_exception();
    }
}

void CallbackErrors::rethrowPending() {
    if (m_pending) {
        std::rethrow_exception(std::exchange(m_pending, nullptr));
    }
}

}  // namespace mivor::db
