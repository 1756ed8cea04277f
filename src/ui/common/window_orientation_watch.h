#pragma once

// Tells a widget when the window it stands in turns between portrait (not
// wider than high) and landscape, so it can rearrange itself. The watch
// follows the widget to another window when the widget is reparented or
// shown; a widget without a parent is its own window. Interface thread only.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QEvent;

namespace mivor::ui {

class WindowOrientationWatch : public QObject {
public:
    // Receives the new orientation: true for landscape.
    using OnTurn = std::function<void(bool landscape)>;

    // Watches `widget`'s window from now on, which must outlive the watch
    // (the widget owns it); the orientation now is the first one seen, so
    // onTurn runs only for a later turn. What onTurn throws is logged on
    // "main", never passed on.
    WindowOrientationWatch(QWidget* widget, OnTurn onTurn);
    ~WindowOrientationWatch() override;

    WindowOrientationWatch(const WindowOrientationWatch&) = delete;
    WindowOrientationWatch& operator=(const WindowOrientationWatch&) = delete;

    // The orientation last seen: true for landscape.
    bool landscape() const { return m_landscape; }

    static bool isLandscape(const QWidget& window) { return window.width() > window.height(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Moves the watch to the widget's window now, then checks it.
    void follow();
    void check();

    QWidget* m_widget;
    QPointer<QWidget> m_window;
    OnTurn m_onTurn;
    bool m_landscape;
};

}  // namespace mivor::ui
