/*
 * Delays the greyed look of disabled content behind one timer, while enabling shows the enabled
 * look at once. setEnabled records the state and either restarts the timer or stops it and clears
 * the grey. The timer's callback checks both flags again before greying, so it never greys enabled
 * content and never reports the same look twice.
 */
#include "ui/practice/deferred_disable_style.h"

#include "ui/common/guarded_start.h"

#include <utility>

namespace mivor::ui {

DeferredDisableStyle::DeferredDisableStyle(std::chrono::milliseconds delay,
                                           std::function<void(bool greyed)> onGreyedChanged, UiTimerFactory* timers)
    : m_delay(delay),
      m_onGreyedChanged(std::move(onGreyedChanged)),
      m_timer((timers != nullptr ? *timers : systemUiTimerFactory()).createTimer()) {}

DeferredDisableStyle::~DeferredDisableStyle() {
    // The timer callback captures this, so stopping it here keeps a pending grey from running
    // after destruction.
    m_timer->stop();
}

void DeferredDisableStyle::setEnabled(bool enabled) {
    if (enabled == m_enabled) {
        return;
    }
    m_enabled = enabled;
    if (!enabled) {
        scheduleGrey();
        return;
    }
    m_timer->stop();
    if (m_greyed) {
        m_greyed = false;
        callGuarded([this] { m_onGreyedChanged(false); }, "main", "Showing the enabled look failed");
    }
}

void DeferredDisableStyle::scheduleGrey() {
    m_timer->stop();
    m_timer->start(m_delay, [this] {
        if (m_enabled || m_greyed) {
            return;
        }
        m_greyed = true;
        callGuarded([this] { m_onGreyedChanged(true); }, "main", "Showing the disabled look failed");
    });
}

}  // namespace mivor::ui
