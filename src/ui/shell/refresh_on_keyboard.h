#pragma once

// The refresh keys of a screen: F5 (with any modifiers) or R with Ctrl or
// Meta. The handler sees every key of the application before the focused
// control and before any shortcut, so a focused text field never receives
// them. It acts on a first press (not a repeat) while its screen's route is
// the current one (a dialog or another page over it makes it not current) or,
// outside any navigator, while its screen is visible; keys typed into
// another window are not its own. One refresh at a time: a refresh key
// while one started here still runs is swallowed. A refresh that fails is
// logged as a warning "Refresh failed: <error>" on the logger
// "RefreshOnKeyboard"; the next key starts a new one. Interface thread only.

#include "ui/navigation/refresh_button.h"

#include <QObject>

#include <memory>

class QKeyEvent;
class QWidget;

namespace mivor::ui {

class RefreshOnKeyboard : public QObject {
    Q_OBJECT

public:
    // `host` is the screen (or a widget inside it); the handler is its child
    // and lives as long as it does.
    RefreshOnKeyboard(RefreshFunction refresh, QWidget* host);
    ~RefreshOnKeyboard() override;

    // F5 whatever the modifiers, or R with Ctrl or Meta held.
    static bool isRefreshKey(const QKeyEvent& event);

    // A refresh started here is in flight.
    bool isRunning() const;

signals:
    // A refresh started here completed, failed or not.
    void refreshFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Flight;

    bool isForHost(QObject* receiver) const;
    void startRefresh();

    RefreshFunction m_refresh;
    QWidget* m_host;
    std::shared_ptr<Flight> m_flight;
};

}  // namespace mivor::ui
