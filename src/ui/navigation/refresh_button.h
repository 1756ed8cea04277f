#pragma once

// The top bar's refresh control. Idle: a refresh icon with the tooltip
// "Refresh". A press unfocuses the window's focused control, runs the
// refresh function and shows a disabled 20 px progress circle until it
// completes; a failure is logged as a warning "Refresh failed: <error>" on
// the logger "RefreshButton" and the button is usable again. Its busy state
// is its own: a refresh started by keys or a pull does not disable it.
// Takes no keyboard focus. Interface thread only.

#include <QCoro/QCoroTask>
#include <QToolButton>

#include <functional>

class QVariantAnimation;

namespace mivor::ui {

// A screen's refresh: completes when the refresh is done, throws on failure.
using RefreshFunction = std::function<QCoro::Task<void>()>;

class RefreshButton : public QToolButton {
    Q_OBJECT

public:
    static constexpr int kIconSize = 20;

    // An empty `refresh` makes a press only toggle the busy state.
    explicit RefreshButton(RefreshFunction refresh, QWidget* parent = nullptr);
    ~RefreshButton() override;

    // A refresh started by this button is in flight.
    bool isRunning() const noexcept { return m_running; }

signals:
    // Emitted when a refresh started here completes, failed or not.
    void refreshFinished();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<void> runRefresh();
    void setRunning(bool running);

    RefreshFunction m_refresh;
    bool m_running = false;
    QVariantAnimation* m_spin;
};

}  // namespace mivor::ui
