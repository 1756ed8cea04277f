#include "ui/search/search_start_input.h"

namespace mivor::ui {

SearchStartInput::Next SearchStartInput::finish(bool hasDeck, bool hasInitialQuery, bool queryEmpty) {
    m_started = true;
    const bool enter = m_enter;
    m_enter = false;
    if (!hasDeck) {
        return Next::nothing;
    }
    // Enter on an empty field has nothing to act on; what else was done
    // decides then.
    if (enter && !queryEmpty) {
        return Next::enter;
    }
    if (hasInitialQuery) {
        return Next::initialSearch;
    }
    if (m_edited) {
        return queryEmpty ? Next::nothing : Next::typedSearch;
    }
    return Next::prefill;
}

}  // namespace mivor::ui
