#pragma once

// Pull-to-refresh for a scroll view. A pull is a downward drag while the view
// stands at its top, also when its content is shorter than the view: with a
// finger (touch), or with two fingers on a touchpad (wheel events that carry
// scroll phases). A plain mouse wheel never pulls, and mouse drags are left
// to text selection. Released beyond a sixth of the view's height, the pull
// runs the refresh; a circle (stroke 2.5 px) at the top shows the pull and
// spins while the refresh runs. While it runs, further pulls do nothing.
//
// Touch drags elsewhere scroll the view; a touch that does not move is
// passed on as a click at its place. A refresh that fails is logged as a
// warning "Refresh failed: <error>" on the logger "PullToRefresh".
// Interface thread only.

#include "ui/navigation/refresh_button.h"

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <memory>

class QAbstractScrollArea;
class QWidget;

namespace mivor::ui {

class PullToRefresh : public QObject {
    Q_OBJECT

public:
    static constexpr double kStrokeWidth = 2.5;
    // The pull that arms the refresh, as a fraction of the view's height.
    static constexpr double kArmFraction = 0.25 / 1.5;
    // How far a finger moves before a touch counts as a drag, in px.
    static constexpr double kTouchSlop = 18;

    // Watches `view` (its child from now on).
    PullToRefresh(QAbstractScrollArea* view, RefreshFunction refresh);
    ~PullToRefresh() override;

    // The pull so far, in px (0 when none).
    double pullDistance() const { return m_pull; }
    // The pull that arms the refresh, in px.
    double armDistance() const;
    // A refresh started by a pull is in flight.
    bool isRefreshing() const;

    // The circle shown at the top of the view (objectName
    // "pullToRefreshIndicator").
    QWidget* indicator() const { return m_indicator; }

signals:
    // A refresh started by a pull completed, failed or not.
    void refreshFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Flight;

    bool atTop() const;
    // Applies a vertical drag of `dy` px (down positive); true when the pull
    // took it.
    bool pullBy(double dy);
    void release();
    void cancelPull();
    bool onWheel(QEvent* event);
    bool onTouch(QEvent* event);
    void replayTap(QPointF globalPosition);
    void updateIndicator();

    QAbstractScrollArea* m_view;
    // Watched directly: while the scroll area is being torn down its
    // viewport still sends events, and the area may no longer be asked.
    QPointer<QWidget> m_viewport;
    RefreshFunction m_refresh;
    std::shared_ptr<Flight> m_flight;
    QWidget* m_indicator;
    double m_pull = 0;
    bool m_touching = false;
    bool m_touchDragging = false;
    QPointF m_touchStart;
    QPointF m_touchLast;
};

}  // namespace mivor::ui
