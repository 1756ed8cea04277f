/*
 * Supplies the Qt-backed UiTimer: a single-shot precise QTimer holding one pending callback. A
 * single factory instance returned by systemUiTimerFactory creates these timers.
 */
#include "ui/common/ui_timer.h"

#include <QTimer>

#include <utility>

namespace mivor::ui {
namespace {

class QtUiTimer final : public UiTimer {
public:
    QtUiTimer() {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The callback may restart this timer: take it out first.
            auto callback = std::move(m_onTimeout);
            // A moved-from std::function is left valid but unspecified, so it is reset explicitly.
            m_onTimeout = {};
            if (callback) {
                callback();
            }
        });
    }

    void start(std::chrono::milliseconds delay, std::function<void()> onTimeout) override {
        // Starting again replaces any pending callback, and QTimer::start restarts the countdown.
        m_onTimeout = std::move(onTimeout);
        m_timer.start(delay);
    }

    void stop() override {
        m_timer.stop();
        // Clearing the callback also releases anything it captured.
        m_onTimeout = {};
    }

    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_onTimeout;
};

class QtUiTimerFactory final : public UiTimerFactory {
public:
    std::unique_ptr<UiTimer> createTimer() override { return std::make_unique<QtUiTimer>(); }
};

}  // namespace

UiTimerFactory& systemUiTimerFactory() {
    // This function-local static is built on first use and shared by every caller.
    static QtUiTimerFactory factory;
    return factory;
}

}  // namespace mivor::ui
