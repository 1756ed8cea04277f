#pragma once

// How long what a press answers for has been on screen. A press that records
// an answer counts only once the thing it names (the review's cue, a
// practice draw's cards) has been shown kReadingTime since its first paint:
// the second press of a double click, or a bouncing button, that comes just
// after the next thing was painted would otherwise answer for something the
// user has not read. Only a paint of something new starts the time; a
// repaint of the same thing (a page turned, the same draw fetched again)
// does not. Pure value type over a monotonic clock's readings; any thread.

#include <chrono>
#include <optional>

namespace mivor::ui {

// How long a new thing must have been on screen before a press answers for it.
inline constexpr std::chrono::milliseconds kReadingTime{150};

// `Shown` tells one shown thing from the next (equality comparable).
template <typename Shown>
class ReadingTime {
public:
    // A paint showed `painted` at `at` (a monotonic clock's reading): what
    // differs from what was shown starts its reading time there; nothing
    // (nullopt) forgets what was shown.
    void painted(const std::optional<Shown>& painted, std::chrono::milliseconds at) {
        if (!painted) {
            m_shown.reset();
        } else if (m_shown != painted) {
            m_shown = painted;
            m_shownAt = at;
        }
    }

    // Nothing is shown any more (without a paint).
    void clear() { m_shown.reset(); }

    // What the last paint showed; absent before one or after clear().
    const std::optional<Shown>& shown() const { return m_shown; }

    // Whether something is shown and has been on screen kReadingTime at `now`.
    bool read(std::chrono::milliseconds now) const {
        return m_shown && now - m_shownAt >= kReadingTime;
    }

private:
    std::optional<Shown> m_shown;
    // When m_shown was first painted.
    std::chrono::milliseconds m_shownAt{0};
};

}  // namespace mivor::ui
