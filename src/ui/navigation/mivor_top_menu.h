#pragma once

// The top bar of every top-level screen, 56 px high, one row: the drawer
// button, "Add phrase", "Repeat", "Practice", the screen's title in the
// Dancing Script typeface, the refresh button, "Search" and the help button.
// It opens no drawer itself: it emits drawerRequested() for the screen that
// holds the drawer. Its buttons are Tab stops that a click does not focus,
// all but the refresh button, which F5 and Ctrl+R stand for. Interface
// thread only.

#include "ui/navigation/refresh_button.h"

#include <QWidget>

#include <string>

class QToolButton;

namespace mivor::ui {

class HeaderNavButton;
class HelpButton;
class ScriptTitle;

class MivorTopMenu : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 56;

    MivorTopMenu(const QString& title, const QString& helpText, RefreshFunction refresh, QWidget* parent = nullptr);

    QString title() const;
    QToolButton* drawerButton() const { return m_drawerButton; }
    RefreshButton* refreshButton() const { return m_refreshButton; }
    HelpButton* helpButton() const { return m_helpButton; }
    ScriptTitle* titleWidget() const { return m_title; }
    // The header button of `route` (those the route table puts in the top
    // menu), or null.
    HeaderNavButton* headerButton(const std::string& route) const;

    QSize sizeHint() const override;

signals:
    // The drawer button was pressed.
    void drawerRequested();

private:
    QToolButton* m_drawerButton;
    ScriptTitle* m_title;
    RefreshButton* m_refreshButton;
    HelpButton* m_helpButton;
};

}  // namespace mivor::ui
