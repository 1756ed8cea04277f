#pragma once

// Escape for a dialog's content: an Escape press that reaches this widget
// (the focused control inside did not take it) calls the callback and goes
// no further. The widget never takes the focus itself. Interface thread
// only.

#include <QWidget>

#include <functional>

namespace mivor::ui {

class PopOnEscape : public QWidget {
    Q_OBJECT

public:
    // `child` (may be null) is reparented into this widget and fills it. An
    // exception from `onEscape` is logged as a warning on "PopOnEscape".
    PopOnEscape(std::function<void()> onEscape, QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> m_onEscape;
    QWidget* m_child;
};

}  // namespace mivor::ui
