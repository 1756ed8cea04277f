#pragma once

// The order in which the snack-bar host shows its bars, without widgets or
// timers. A failure is never queued behind information: an error asked for
// while information is shown takes its place at once, and a waiting error
// goes before every waiting information bar. The information bar an error
// replaced is shown again after the errors, and an information text that
// already waits is not queued a second time (the worker repeats its login
// hint at every synchronisation attempt). Every different error is shown,
// in the order asked; an error whose text is shown or already waits is not
// queued again (the synchronisation repeats its failure at every attempt, and
// a bar per attempt would hold the user's own failures back). Interface
// thread only.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

namespace mivor::ui {

enum class SnackBarKind { error, info };

struct SnackBarMessage {
    std::string text;
    SnackBarKind kind = SnackBarKind::info;
    friend bool operator==(const SnackBarMessage&, const SnackBarMessage&) = default;
};

class SnackBarQueue {
public:
    // Takes a bar asked for. Returns true when the bar shown changed (it
    // must be drawn and given its full display time now); false when the bar
    // waits or was dropped as a repeat.
    bool ask(SnackBarMessage message);

    // The shown bar's time is over: the next waiting bar becomes the shown
    // one (none when nothing waits).
    void next();

    // The bar shown now, if any.
    const std::optional<SnackBarMessage>& shown() const noexcept { return m_shown; }
    // The bars waiting, in the order they will show: errors first.
    const std::deque<SnackBarMessage>& waiting() const noexcept { return m_waiting; }

private:
    // Where the first waiting information bar is (the end when none waits).
    std::deque<SnackBarMessage>::iterator firstInfo();
    bool infoWaits(const std::string& text) const;
    // The error is shown now or waits.
    bool errorPending(const std::string& text) const;

    std::optional<SnackBarMessage> m_shown;
    // Invariant: every error before every information bar; while an
    // information bar is shown, no error waits.
    std::deque<SnackBarMessage> m_waiting;
};

}  // namespace mivor::ui
