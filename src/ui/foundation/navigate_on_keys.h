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
// click. Tab never lands on it.
//
// The focus of a screen is the user's or the screen's own, never Qt's: a
// focus that Qt hands on by itself (to the next widget in the chain when the
// focused widget is hidden or disabled, or to the first one when the window
// is activated with nothing to restore) goes to the anchor. When the screen
// comes back from under its drawer or a page pushed over it, the focus goes
// back to the widget that held it when the focus left the screen, when that
// widget is still shown, enabled and no button but one that only opens
// something (the drawer's own button, which Escape on the open drawer
// comes back to), else to the anchor. On its
// arrival the screen keeps only a focus it gave itself; anything else, a
// button or a widget of the page that leaves, gives way to the anchor, and
// so does a button when a dialog or menu over the screen closes, unless it
// only opens something (markOpensOnly): the dialog's closing gives the
// focus back to such an opener, and it keeps it. So no screen opens, and no
// drawer, page or dialog leaves it, with a control that Space or Enter
// would press to change data. Screens in dialogs are left to the dialog's own
// first focus. Interface thread only.

#include "ui/common/infinite_scroll_controller.h"
#include "ui/common/scroll_controller.h"

#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include <optional>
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

    // Gives the focus back to the widget that held it when it left the
    // screen, or to the anchor (see above); the drawer's closing calls it.
    // Does nothing while the screen is hidden, covered or in a dialog, or
    // while another window has the keyboard.
    void returnFocus();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::vector<QAbstractScrollArea*> attachedViews() const;
    void animatePage(QAbstractScrollArea* view, int direction);
    void jumpToEdge(QAbstractScrollArea* view, bool end);
    void stopAnimation();
    // What the next settling of the focus does, weakest first.
    enum class Settle { anchorOnly, handedOn, uncovered, arrival, back };

    void followFocus(QWidget* old, QWidget* now);
    void scheduleSettle(Settle settle);
    void settleFocus(Settle settle);
    void followNavigator();
    // Whether the screen may move the focus now: shown, current, outside a
    // dialog, and the keyboard in its window or nowhere.
    bool mayMoveFocus() const;
    bool holds(const QWidget* widget) const;
    // Where a return puts the focus: the held widget when it may have it
    // again, else the anchor.
    QWidget* returnTarget() const;

    QPointer<ScrollController> m_scrollController;
    QPointer<InfiniteScrollController> m_infinite;
    QWidget* m_child;
    QPointer<QPropertyAnimation> m_animation;
    QMetaObject::Connection m_routesConnection;
    // Cut in the destructor: focus moves while the children are torn down,
    // when this object is no longer a NavigateOnKeys.
    QMetaObject::Connection m_focusConnection;
    // The widget of this screen that had the focus when it last left for
    // another widget (the drawer, a page pushed over the screen, a dialog).
    QPointer<QWidget> m_held;
    // The widget Qt last handed the focus to by itself, until a focus is
    // given by choice.
    QPointer<QWidget> m_handedOn;
    std::optional<Settle> m_settle;
    // Set between the window's activation and Qt's focus when Qt has no
    // shown focus widget of the window to give the focus back to.
    bool m_activating = false;
    bool m_shownBefore = false;
    bool m_wasCurrent = false;
};

}  // namespace mivor::ui
