#pragma once

// Whether a screen has stayed the page on top since a moment: a press kept
// for later (a dialog asked for while what it shows still loads) acts only
// while its screen is what the user still looks at. A page pushed over the
// screen, a dialog or menu opened over it, or the screen leaving its
// navigator ends the watch for good, even when the screen is on top again
// by the time the load answers: the user has moved on from that press.
// Interface thread only.

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace mivor::ui {

class TopPageWatch {
public:
    // Starts watching `screen` now. A screen that stands on no navigator
    // (a test's screen alone) counts as on top while it exists.
    explicit TopPageWatch(const QWidget* screen);
    ~TopPageWatch();

    TopPageWatch(const TopPageWatch&) = delete;
    TopPageWatch& operator=(const TopPageWatch&) = delete;

    // True while the screen exists and, when it stood on a navigator at the
    // start, its route has been the navigator's top route all along.
    bool held() const;

private:
    QPointer<const QWidget> m_screen;
    bool m_placed;
    // Set by the navigator's changes once the screen was not on top; shared
    // with the connection, which the destructor ends.
    std::shared_ptr<bool> m_covered;
    QMetaObject::Connection m_connection;
};

}  // namespace mivor::ui
