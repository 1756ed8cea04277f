#pragma once

// The vertical scrolling of a list screen: asks the host for the next page
// whenever the view passes three quarters of its extent, drives the fading
// go-to-top button and lets keyboard Home/End jump without loading a page.
// Interface thread.

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>

class QAbstractScrollArea;
class QPropertyAnimation;
class QScrollBar;

namespace mivor::ui {

class InfiniteScrollController : public QObject {
    Q_OBJECT

public:
    // onNearBottom is called at every scroll event at or past 75 % of the
    // extent (hosts guard against loading twice), never while the content
    // fits the view nor during jumpToEdge; onScroll at every scroll event.
    // What either throws from a scroll event is logged, never passed on.
    InfiniteScrollController(std::function<void()> onNearBottom, std::function<void()> onScroll,
                             QObject* parent = nullptr);
    ~InfiniteScrollController() override;

    // Hands the controller to a list's scroll view (its vertical scroll bar);
    // a later call replaces the earlier view.
    void attach(QAbstractScrollArea* area);
    void detach();
    bool isAttached() const;
    QAbstractScrollArea* scrollArea() const;
    QScrollBar* scrollBar() const;

    // 0 while going up, when detached or below 100 px; 0.85 from 120 px;
    // linear in between.
    double goUpOpacity() const;
    bool isGoingUp() const { return m_goingUp; }
    // True only while the go-up animation itself moves the view; isGoingUp
    // lasts until the user scrolls down past 100 px again.
    bool isAnimatingUp() const;

    // Scrolls to the top over 300 ms (ease-out); completes when the animation
    // stops, at once when detached. The button hides until the user scrolls
    // down past 100 px again.
    QCoro::Task<> goUp();

    // Jumps to offset (px) without any near-bottom call; nothing when
    // detached. Stops a running go-up animation.
    void jumpToEdge(int offset);

    // Stops listening and lets go of the view.
    void dispose();

    static constexpr int kGoUpDurationMs = 300;

Q_SIGNALS:
    void goUpStopped();

private:
    void onScrolled(int value);
    void maybeNotifyNearBottom();
    void stopAnimation();

    std::function<void()> m_onNearBottom;
    std::function<void()> m_onScroll;
    QPointer<QAbstractScrollArea> m_area;
    QPointer<QPropertyAnimation> m_animation;
    QMetaObject::Connection m_valueConnection;
    bool m_goingUp = false;
    bool m_jumping = false;
    double m_lastPixels = 0;
};

}  // namespace mivor::ui
