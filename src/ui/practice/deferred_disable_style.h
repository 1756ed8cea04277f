#pragma once

// A disabled look that comes only after the content has been disabled for a
// while (2 s on the practice panel), so a short busy phase does not flicker;
// enabling shows the enabled look at once. The host keeps its controls
// inactive itself at once; this only decides the look. Interface thread
// only.

#include "ui/common/ui_timer.h"

#include <chrono>
#include <functional>
#include <memory>

namespace mivor::ui {

class DeferredDisableStyle {
public:
    // `onGreyedChanged` runs with the new look whenever it changes; `timers`
    // null: real timers.
    DeferredDisableStyle(std::chrono::milliseconds delay, std::function<void(bool greyed)> onGreyedChanged,
                         UiTimerFactory* timers = nullptr);
    ~DeferredDisableStyle();

    DeferredDisableStyle(const DeferredDisableStyle&) = delete;
    DeferredDisableStyle& operator=(const DeferredDisableStyle&) = delete;

    // No change: nothing. Enabled: the timer stops and the grey goes at once.
    // Disabled: the grey comes after the delay unless enabled meanwhile.
    void setEnabled(bool enabled);
    bool enabled() const { return m_enabled; }
    bool greyed() const { return m_greyed; }

private:
    void scheduleGrey();

    std::chrono::milliseconds m_delay;
    std::function<void(bool)> m_onGreyedChanged;
    std::unique_ptr<UiTimer> m_timer;
    bool m_enabled = true;
    bool m_greyed = false;
};

}  // namespace mivor::ui
