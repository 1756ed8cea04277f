/*
 * Decides which bar shows and which wait, keeping errors ahead of information. ask takes each
 * request and reports whether the shown bar changed. next advances when the host's timer ends a
 * bar. The private helpers find the first waiting information bar and test for repeats.
 */
#include "ui/foundation/snack_bar_queue.h"

#include <algorithm>
#include <utility>

namespace mivor::ui {

bool SnackBarQueue::ask(SnackBarMessage message) {
    // An empty slot takes any bar at once.
    if (!m_shown) {
        m_shown = std::move(message);
        return true;
    }
    if (message.kind == SnackBarKind::error) {
        // m_shown is set at this point, so errorPending may read it.
        if (errorPending(message.text)) {
            return false;
        }
        if (m_shown->kind == SnackBarKind::info) {
            // The information goes back to the front of its kind, to be shown
            // in full after the errors.
            if (!infoWaits(m_shown->text)) {
                // While information shows, no error waits, so firstInfo is the front; example:
                // shown "A" and waiting "B", then error "E", give shown "E" and waiting "A", "B".
                m_waiting.insert(firstInfo(), std::move(*m_shown));
            }
            m_shown = std::move(message);
            return true;
        }
        // Goes after the errors already waiting and before all information, so errors keep the
        // order in which they were asked.
        m_waiting.insert(firstInfo(), std::move(message));
        return false;
    }
    // Only waiting bars are compared, so an information text equal to the shown one is still
    // queued.
    if (!infoWaits(message.text)) {
        m_waiting.push_back(std::move(message));
    }
    return false;
}

void SnackBarQueue::next() {
    // Nothing waits, so the shown bar is cleared.
    if (m_waiting.empty()) {
        m_shown.reset();
        return;
    }
    m_shown = std::move(m_waiting.front());
    m_waiting.pop_front();
}

std::deque<SnackBarMessage>::iterator SnackBarQueue::firstInfo() {
    return std::find_if(m_waiting.begin(), m_waiting.end(),
                        [](const SnackBarMessage& waiting) { return waiting.kind == SnackBarKind::info; });
}

bool SnackBarQueue::infoWaits(const std::string& text) const {
    return std::any_of(m_waiting.begin(), m_waiting.end(), [&text](const SnackBarMessage& waiting) {
        return waiting.kind == SnackBarKind::info && waiting.text == text;
    });
}

bool SnackBarQueue::errorPending(const std::string& text) const {
    const auto same = [&text](const SnackBarMessage& bar) {
        return bar.kind == SnackBarKind::error && bar.text == text;
    };
    return same(*m_shown) || std::any_of(m_waiting.begin(), m_waiting.end(), same);
}

}  // namespace mivor::ui
