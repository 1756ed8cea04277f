#pragma once

// A painted button whose click calls a tap handler, greyed by taking the
// handler away rather than by disabling it. Without a handler it takes no
// press (a mouse press on it is swallowed: passed on, it would reach the
// page behind, which takes the focus away) but stays enabled, so a button
// holding the keyboard focus keeps it while greyed; a disabled widget hands
// its focus on, and the user's next Space would go elsewhere. A press made
// without a handler does nothing even when the handler is back by its click
// (the release, or a click() or an accessible press that clicks later).
// Subclasses draw the greyed look from hasOnTap(). Interface thread only.

#include <QAbstractButton>

#include <functional>
#include <string>

class QMouseEvent;

namespace mivor::ui {

class TapButton : public QAbstractButton {
    Q_OBJECT

public:
    // What the handler throws is logged as a warning on the logger
    // `loggerName`.
    explicit TapButton(std::string loggerName, QWidget* parent = nullptr);

    // Empty: greyed and inert (see above). The cursor follows.
    void setOnTap(std::function<void()> onTap);
    bool hasOnTap() const { return static_cast<bool>(m_onTap); }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void onClicked();

    std::string m_loggerName;
    std::function<void()> m_onTap;
    // Whether the press under way began with a handler.
    bool m_pressCounts = false;
};

}  // namespace mivor::ui
