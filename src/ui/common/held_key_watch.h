#pragma once

// The program's one account of which keys are held (HeldKeyRepeats). Every
// filter that drops the repeats of held keys (HeldControlKeys, the review's
// and practice's answer panels) asks it, so that all of them see every key
// event: a key pressed on one control and let go over another widget or
// window is let go for them all, and none takes a later fresh press of it
// for a repeat. When no window of the program has the keyboard any more,
// every key counts as let go, as its release goes elsewhere; and so does a
// key whose press came to a window that is hidden before its release came
// (Return pressed on a dialog that closes at once), unless a window opens
// before its next press: the window system may send that release to no
// window of the program, while it finds the next one to give the keyboard
// to.
//
// An application event filter sees each key event at its delivery to a
// window and then to a widget, before any filter of that widget; the first
// of the watch's filter and a question about the event judges it, and the
// rest get that judgement again: the window handing the event on to its
// focused widget, a filter on the receiver asking about the event the
// application's filter has just seen, and the same event going on to the
// receiver's parents when the receiver does not take it. A program's own
// key events (QTest's) that come one after another at one address with the
// same key and no timestamp look like one delivery to the same widget.
// Interface thread only.

#include "ui/common/held_keys.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <cstddef>
#include <cstdint>

class QEvent;

namespace mivor::ui {

class HeldKeyWatch final : public QObject {
public:
    // The running application's watch, made and installed on it at the
    // first call. Needs a QGuiApplication.
    static HeldKeyWatch& instance();

    // The key event the program is delivering in place of one the user
    // pressed (Space for a Return on a button), or null. It is no key of the
    // user's: it is never a repeat and changes no account, so a made-up
    // Space release between a held Return's release and its next press
    // does not hide that press's repeat.
    static const QEvent*& madeUpEvent();

    // Whether the key event `event`, delivered to `receiver`, is a held
    // key's repeat (HeldKeyRepeats); any other event is none.
    bool isRepeat(const QEvent& event, const QObject& receiver);
    // Whether it is the repeat of a key that makes `receiver` act: Return or
    // Enter for a line edit (`toField`), Space, Select, Return or Enter for
    // a button. Such a repeat is dropped, so that holding the key acts once.
    bool isActingRepeat(const QEvent& event, const QObject& receiver, bool toField);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit HeldKeyWatch(QObject* parent);

    // The window a key event delivered to `receiver` came to.
    static HeldKeyRepeats::Window windowOf(const QObject& receiver);

    struct Judged {
        const QEvent* event = nullptr;
        QEvent::Type type = QEvent::None;
        int key = 0;
        std::uint64_t timestamp = 0;
        bool marked = false;
        // The window or widget the event was first delivered to.
        QPointer<const QObject> receiver;
        bool repeat = false;
    };

    // The last few events judged: a key event's handler may send another
    // before the first has gone on to its receiver's parents.
    static constexpr std::size_t kRemembered = 8;

    HeldKeyRepeats m_repeats;
    std::array<Judged, kRemembered> m_judged{};
    std::size_t m_next = 0;
};

}  // namespace mivor::ui
