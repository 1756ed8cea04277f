#pragma once

// The top bar's help control: a help icon (20 px, tooltip "Show
// instructions") that opens the HelpDialog with the screen's help text. The
// dialog is opened through the window's navigator, so it is a route: the
// screen under it is not current while it shows. A Tab stop (a click does
// not take the focus). Interface thread only.

#include <QPointer>
#include <QToolButton>

namespace mivor::ui {

class HelpDialog;

class HelpButton : public QToolButton {
    Q_OBJECT

public:
    static constexpr int kIconSize = 20;

    explicit HelpButton(QString helpText, QWidget* parent = nullptr);

    const QString& helpText() const noexcept { return m_helpText; }
    // The dialog while it is open, else null.
    HelpDialog* openDialog() const;

    // Opens the dialog (what a click does). A second call while it is open
    // does nothing.
    void showHelp();

private:
    QString m_helpText;
    QPointer<HelpDialog> m_dialog;
};

}  // namespace mivor::ui
