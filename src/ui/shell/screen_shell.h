#pragma once

// The frame every top-level screen stands in: the top menu and the
// navigation drawer, one scrolling body, pull-to-refresh, the refresh keys,
// keyboard scrolling, one text selection over the whole body (its selections
// go to the primary selection) and the focus rules that keep the text
// fields and the selection from fighting over the keyboard.
//
// From the outside in (who sees an input first): keyboard scrolling (the
// anchor); the on-screen-keyboard back guard; the refresh keys; a tap on a
// part of the page no control takes unfocuses the screen's focused control;
// the page (top menu, drawer, body); a tap in the body that the selection
// receives unfocuses the focused control (the selection itself keeps the
// focus, so its copy keys work) unless it went down on a text field; every
// press in the body other than a pure middle press, while a text field has
// the focus and lands outside every text field's box, takes the focus from
// the field at once (a middle press must reach the field for its paste);
// the selection scope and the selection; the overlay; pull-to-refresh; the
// scroll view.
//
// The refresh (the top menu's button, the keys and a pull each keep their
// own busy state): wake the worker up, start an immediate synchronisation
// of the current deck's input history (both only inside the application's
// scope, neither awaited), then run the screen's refresh and wait for it.
// Interface thread only.

#include "ui/foundation/selection_area_keyboard_guard_mixin.h"
#include "ui/navigation/refresh_button.h"

#include <QCoro/QCoroTask>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QAbstractScrollArea;
class QScrollArea;

namespace mivor::ui {

class ActiveSelectionNotifier;
class InfiniteScrollController;
class KeyboardDismissPopScope;
class MivorDrawer;
class MivorTopMenu;
class NavigateOnKeys;
class PullToRefresh;
class RefreshOnKeyboard;
class ScrollController;
class SelectionArea;

// What a screen gives its shell.
struct ScreenShellOptions {
    // Shown in the top menu; also the keyboard anchor's label.
    QString title;
    // The body when `slivers` is absent: one vertical list, padded left 16,
    // top `topPadding`, right 16 and bottom 24, each child in its own
    // selection block, so a copy over several children keeps each on its
    // own lines. The shell takes ownership.
    std::vector<QWidget*> children;
    // When present, the body is these, stacked as given without padding or
    // blocks, and `children` is not shown. The shell takes ownership.
    std::optional<std::vector<QWidget*>> slivers;
    // The body's scroll controller; must outlive the shell.
    ScrollController* scrollController = nullptr;
    // The paging controller; its view serves when `scrollController` is
    // absent, and Home/End jump through it. Must outlive the shell.
    InfiniteScrollController* infiniteScrollController = nullptr;
    // Stacked over the body (inside the selection), filling it; only its
    // visible direct children take pointer input, the rest lets it through
    // to the body. The shell takes ownership.
    QWidget* overlay = nullptr;
    // The help dialog's text.
    QString helpText;
    // The screen's own refresh; may be empty.
    RefreshFunction onRefresh;
    // Top padding of the list body, in px.
    double topPadding = 18;
};

class ScreenShell : public QWidget, public SelectionAreaKeyboardGuardMixin {
    Q_OBJECT

public:
    static constexpr int kSidePadding = 16;
    static constexpr int kBottomPadding = 24;

    explicit ScreenShell(ScreenShellOptions options, QWidget* parent = nullptr);
    ~ScreenShell() override;

    QString title() const { return m_title; }

    // The refresh action shared by the button, the keys and the pull. Throws
    // what the screen's refresh throws.
    QCoro::Task<void> refresh();

    MivorTopMenu* topMenu() const { return m_topMenu; }
    MivorDrawer* drawer() const { return m_drawer; }
    NavigateOnKeys* navigateOnKeys() const { return m_navigateOnKeys; }
    RefreshOnKeyboard* refreshOnKeyboard() const { return m_refreshOnKeyboard; }
    PullToRefresh* pullToRefresh() const { return m_pullToRefresh; }
    // The body (objectName "screenShellBody").
    QWidget* body() const { return m_body; }
    SelectionArea* selectionArea() const { return m_selectionArea; }
    // The body's scroll view (objectName "screenShellScrollView").
    QScrollArea* scrollView() const { return m_scrollView; }
    // The widget the list's children or the slivers stand in.
    QWidget* content() const { return m_content; }
    QWidget* overlay() const { return m_overlay; }
    ActiveSelectionNotifier* activeSelectionNotifier() const { return m_notifier; }
    // The controller the body is attached to when the screen gave none.
    ScrollController* ownScrollController() const { return m_ownScrollController; }
    // Where the last press the selection received went down (global).
    std::optional<QPointF> lastTapDownPosition() const { return m_lastTapDown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* buildBody(ScreenShellOptions& options);
    QWidget* buildContent(ScreenShellOptions& options);
    void onWindowPress(QMouseEvent* event);
    bool onSelectionAreaMouse(QEvent* event);
    void onSelectionChanged(const std::optional<QString>& content);
    // Takes the focus from the focused widget of this screen; the selection
    // keeps it when `keepSelection`.
    void unfocusScreen(bool keepSelection);
    void updateOverlayMask();

    QString m_title;
    RefreshFunction m_onRefresh;
    ScrollController* m_ownScrollController = nullptr;
    MivorTopMenu* m_topMenu = nullptr;
    MivorDrawer* m_drawer = nullptr;
    NavigateOnKeys* m_navigateOnKeys = nullptr;
    KeyboardDismissPopScope* m_dismissScope = nullptr;
    RefreshOnKeyboard* m_refreshOnKeyboard = nullptr;
    PullToRefresh* m_pullToRefresh = nullptr;
    QWidget* m_body = nullptr;
    SelectionArea* m_selectionArea = nullptr;
    QScrollArea* m_scrollView = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_overlay = nullptr;
    ActiveSelectionNotifier* m_notifier = nullptr;
    std::optional<QPointF> m_lastTapDown;
    // A tap in progress (press seen, not yet moved beyond the slop): where
    // it went down, for the page-wide and the body's tap.
    std::optional<QPointF> m_pageTap;
    std::optional<QPointF> m_bodyTap;
};

}  // namespace mivor::ui
