#pragma once

// The back guard for on-screen keyboards: where one is shown, a back
// navigation would first hide it (and, with `unfocus`, take the focus from
// the field) instead of leaving the screen. The desktop never shows one, so
// the guard never blocks and does nothing; it holds its child like any
// wrapper. Interface thread only.

#include <QWidget>

namespace mivor::ui {

class KeyboardDismissPopScope : public QWidget {
    Q_OBJECT

public:
    // `child` (may be null) is reparented into this widget and fills it.
    KeyboardDismissPopScope(QWidget* child, bool unfocus, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    bool unfocus() const { return m_unfocus; }

    // Whether an on-screen keyboard is shown: never on the desktop.
    static bool isOnScreenKeyboardShown() { return false; }
    // Whether a back navigation is held back: only while an on-screen
    // keyboard is shown.
    static bool blocksBackNavigation() { return isOnScreenKeyboardShown(); }

private:
    QWidget* m_child;
    bool m_unfocus;
};

}  // namespace mivor::ui
