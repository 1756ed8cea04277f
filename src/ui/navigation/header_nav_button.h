#pragma once

// An icon button of the top bar that leads to a top-level route; its label is
// its tooltip. It is highlighted (a translucent rounded background) while its
// route is the route of the screen it stands in. A tap waits for the current
// frame, asks the drawer navigator to go to its route, and then always sends
// the worker a wake-up (when the application scope offers them). A Tab stop
// (a click does not take the focus). Interface thread only.

#include <QToolButton>

#include <functional>
#include <string>
#include <utility>

namespace mivor::ui {

class HeaderNavButton : public QToolButton {
    Q_OBJECT

public:
    static constexpr int kIconSize = 20;

    // `onTap` replaces the default navigation when given.
    HeaderNavButton(const QIcon& icon, const QString& label, std::string route, QWidget* parent = nullptr,
                    std::function<void()> onTap = {});

    const std::string& route() const noexcept { return m_route; }
    // Replaces the tap (empty: the default navigation again).
    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }
    // Its route is the name of the page route it stands in.
    bool isActive() const;

    // The default tap: after the current frame, navigate to the route, then
    // wake the worker up.
    static void navigateFrom(QWidget* origin, const std::string& route);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_route;
    std::function<void()> m_onTap;
};

}  // namespace mivor::ui
