#pragma once

// Keyboard scrolling for a screen or dialog: Page Up and Page Down scroll
// the view by 0.9 of its height (animated, 100 ms ease-out), also while a
// text field has the focus; Home and End jump to the top and the bottom when
// no text field has it. Keys count only when they reach this widget (the
// focused control inside did not take them) and only while exactly one
// vertically scrolling view is attached to the controller.
//
// The widget itself is the anchor: it takes the keyboard focus whenever its
// screen is current and nothing else holds the focus (after a navigation,
// after a text field lost the focus), so the page keys work without a
// click. Tab never lands on it. From the screen's arrival until the user's
// first key or press, a button holding the focus got it from Qt (which
// hands the focus of a hidden page to the next widget in the chain), not
// from the user: it gives the focus up to the anchor, so no screen opens
// with a button that Space or Enter would press. Interface thread only.

#include "ui/common/infinite_scroll_controller.h"
#include "ui/common/scroll_controller.h"

#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include <vector>

class QAbstractScrollArea;

namespace mivor::ui {

class NavigateOnKeys : public QWidget {
    Q_OBJECT

public:
    static constexpr double kPageFraction = 0.9;
    static constexpr int kPageDurationMs = 100;

    // `child` (may be null) is reparented into this widget and fills it. The
    // views come from `scrollController`, else from `infiniteScrollController`
    // (its one view); Home/End go through the infinite controller's
    // jumpToEdge when it is given, so a jump to the end loads no page. Both
    // controllers may be null and must outlive the widget otherwise. The
    // anchor's objectName and accessible name are "NavigateOnKeys(<label>)".
    NavigateOnKeys(ScrollController* scrollController, QWidget* child,
                   InfiniteScrollController* infiniteScrollController = nullptr,
                   const QString& debugLabel = {}, QWidget* parent = nullptr);
    ~NavigateOnKeys() override;

    QWidget* child() const { return m_child; }

    // The page animation while it runs (tests finish it), else null.
    QPropertyAnimation* pageAnimation() const { return m_animation; }

    // Focuses the anchor when its screen is current, the focus is not on it,
    // it remembers no focused child and nothing else (apart from another
    // anchor) holds the focus. Runs by itself on focus and route changes.
    void maybeFocusAnchor();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Ends the arrival at the user's first key or press.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<QAbstractScrollArea*> attachedViews() const;
    void animatePage(QAbstractScrollArea* view, int direction);
    void jumpToEdge(QAbstractScrollArea* view, bool end);
    void stopAnimation();
    void scheduleAnchor();
    void followNavigator();
    void arrive();
    void endArrival();
    // Whether `focused` holds the focus only because of the arrival.
    bool givesWay(const QWidget* focused) const;

    QPointer<ScrollController> m_scrollController;
    QPointer<InfiniteScrollController> m_infinite;
    QWidget* m_child;
    QPointer<QPropertyAnimation> m_animation;
    QMetaObject::Connection m_routesConnection;
    // Cut in the destructor: focus moves while the children are torn down,
    // when this object is no longer a NavigateOnKeys.
    QMetaObject::Connection m_focusConnection;
    bool m_anchorScheduled = false;
    bool m_arriving = false;
    bool m_wasCurrent = false;
};

}  // namespace mivor::ui
