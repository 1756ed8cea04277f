#pragma once

// The window system's timestamp of the key or mouse press being delivered to
// a watched control. A control's pressed() or clicked() carries no event; a
// panel that watches the control's input (an event filter) shows every
// event here, and the handler of the signal the press causes takes the
// press's time. Interface thread only.

#include <cstdint>

class QEvent;

namespace mivor::ui {

class DeliveredPress {
public:
    // Notes an event delivered to a watched control: a key or mouse press
    // (a double click too) leaves its timestamp, a release clears it, so a
    // press the control did not take leaves no time for a later press made
    // without an event (a click() or an accessibility action).
    void see(const QEvent& event);

    // The timestamp of the press being delivered, once; 0 outside one or
    // when the event had none.
    std::uint64_t take();

private:
    std::uint64_t m_pressedAt = 0;
};

}  // namespace mivor::ui
