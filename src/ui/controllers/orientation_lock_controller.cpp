/*
 * Holds the orientation lock mode. initialize reads it through SettingsController, publishes it
 * and hands its allowed orientations to the platform callback. If the callback throws, hideButton
 * turns true once and stays true. dispose sets a flag that initialize checks after its await, and
 * drops every signal connection.
 */
#include "ui/controllers/orientation_lock_controller.h"

#include "core/app_logger.h"

#include <QPointer>

#include <exception>
#include <string>
#include <utility>

namespace mivor::ui {
namespace {

constexpr const char* kOrientationLockControllerLogger = "OrientationLockController";

// Catches everything so that logging from a catch block or a coroutine cannot raise a new
// exception.
void log(core::LogLevel level, const std::string& text) noexcept {
    try {
        auto& logger = core::AppLogger::instance(kOrientationLockControllerLogger);
        level == core::LogLevel::severe ? logger.severe(text) : logger.warning(text);
    } catch (...) {
        // Logging never fails the caller.
    }
}

}  // namespace

std::vector<ScreenOrientation> allowedOrientations(db::OrientationLockMode mode) {
    switch (mode) {
        case db::OrientationLockMode::portrait:
            return {ScreenOrientation::portraitUp};
        case db::OrientationLockMode::landscape:
            return {ScreenOrientation::landscapeLeft, ScreenOrientation::landscapeRight};
        case db::OrientationLockMode::automatic:
            break;
    }
    // automatic, and any value outside the switch, yields an empty list: no restriction.
    return {};
}

OrientationLockControllerImpl::OrientationLockControllerImpl(SettingsController& settings, ApplyOrientations apply,
                                                             QObject* parent)
    : OrientationLockController(parent), m_settings(&settings), m_apply(std::move(apply)) {}

QCoro::Task<void> OrientationLockControllerImpl::initialize() {
    // The guard notices destruction while the settings read is suspended; m_disposed covers
    // dispose().
    const QPointer<OrientationLockControllerImpl> self(this);
    auto mode = db::OrientationLockMode::automatic;
    try {
        mode = co_await m_settings->getOrientationLockMode();
    } catch (const std::exception& e) {
        log(core::LogLevel::warning, std::string("Failed to load orientation lock mode; defaulting to auto: ") + e.what());
    }
    // self is tested first, so m_disposed is never read on a destroyed object.
    if (!self || m_disposed) {
        co_return;
    }
    // modeChanged fires only on a real change, but the mode is applied even when it stays
    // automatic.
    if (m_mode != mode) {
        m_mode = mode;
        emit modeChanged(mode);
    }
    applyMode(mode);
}

void OrientationLockControllerImpl::applyMode(db::OrientationLockMode mode) {
    // With no callback there is nothing to refuse, so hideButton stays false.
    if (!m_apply) {
        return;
    }
    try {
        m_apply(allowedOrientations(mode));
    } catch (const std::exception& e) {
        log(core::LogLevel::severe,
            std::string("Setting the preferred orientations failed; the orientation button stays hidden: ") +
                e.what());
        // Emits once; a later failure keeps the value true without emitting again.
        if (!m_hideButton) {
            m_hideButton = true;
            emit hideButtonChanged(true);
        }
    }
}

void OrientationLockControllerImpl::dispose() {
    m_disposed = true;
    // Removes every connection of this object's signals to any receiver.
    disconnect(this, nullptr, nullptr, nullptr);
}

}  // namespace mivor::ui
