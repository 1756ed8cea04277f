#pragma once

// What the user does in the search screen's query field before the screen
// can search (its deck and options are still loading), and what follows
// once it can. Typed text stays in the field and is never replaced by the
// deck's last search; an Enter pressed meanwhile acts once, however often
// it was pressed. Plain state, no widgets. Interface thread only.

namespace mivor::ui {

class SearchStartInput {
public:
    // What the screen does once its start has ended.
    enum class Next {
        // Nothing: no deck, or the user emptied the field.
        nothing,
        // The initial query is submitted and searched.
        initialSearch,
        // The deck's last search is put back.
        prefill,
        // The typed query is handled as if typed now: its debounced search.
        typedSearch,
        // Enter, once, on the query the field holds now.
        enter,
    };

    // The field's text changed otherwise than by the screen itself; noted
    // also after the start, while the deck's last search is asked.
    void noteEdit() { m_edited = true; }
    // Enter while the start runs.
    void noteEnter() { m_enter = true; }

    // Whether the user changed the field's text since the screen opened.
    bool edited() const { return m_edited; }
    bool started() const { return m_started; }

    // The start ended: what follows, decided once. `hasDeck`: a deck was
    // chosen; `hasInitialQuery`: the screen opened with a query;
    // `queryEmpty`: the field's query, normalised, is empty.
    Next finish(bool hasDeck, bool hasInitialQuery, bool queryEmpty);

private:
    bool m_started = false;
    bool m_edited = false;
    bool m_enter = false;
};

}  // namespace mivor::ui
