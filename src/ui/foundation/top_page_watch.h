#pragma once

// Whether the user has stayed on what a kept press was made for: a press
// kept for later (a dialog asked for while what it shows still loads) acts
// only while the user has moved on to nothing else. A page pushed over the
// screen, a dialog or menu opened over it, the screen leaving its
// navigator, a panel that covers the screen opening (the drawer), or a
// press on another control (a click, or Space, Return or Enter on another
// focused control) ends the watch for good, even when the screen is on top
// again by the time the load answers: the user has moved on from that
// press. A focus move alone (Tab) does not, nor does the same control
// pressed again (the rest of a double click, a held key). Interface thread
// only.

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QObject;

namespace mivor::ui {

// Marks `widget` as a panel that covers its screen while shown (the
// drawer): its showing ends the watches of the screens of its window.
void markCoversScreen(QWidget& widget);

class TopPageWatch {
public:
    // The control the kept press was made on: the widget that stands for it
    // now (a list drawn anew makes it anew), or null while none is shown.
    // Asked only while the screen exists.
    using Control = std::function<const QWidget*()>;

    // Starts watching `screen` now. A screen that stands on no navigator
    // (a test's screen alone) counts as on top while it exists.
    TopPageWatch(const QWidget* screen, Control control);
    ~TopPageWatch();

    TopPageWatch(const TopPageWatch&) = delete;
    TopPageWatch& operator=(const TopPageWatch&) = delete;

    // True while the screen exists, when it stood on a navigator at the
    // start its route has been the navigator's top route all along, and the
    // user has pressed no other control and opened no covering panel.
    bool held() const;

private:
    QPointer<const QWidget> m_screen;
    bool m_placed;
    // Set once the user moved on; shared with the connection and the
    // filter, which the destructor ends.
    std::shared_ptr<bool> m_covered;
    QMetaObject::Connection m_connection;
    std::unique_ptr<QObject> m_presses;
};

}  // namespace mivor::ui
