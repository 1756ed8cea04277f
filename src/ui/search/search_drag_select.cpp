/*
 * Adapts the phrase result rows to the drag-select mixin. The items are row keys (phrase uuids) in
 * list order, the selection is read from and written back to SearchRowActions, and the card under
 * the pointer comes from the row list's index for a global y. The strip is built hidden over the
 * results, and update() shows and raises it only while some row is selected.
 */
#include "ui/search/search_drag_select.h"

#include "ui/common/drag_select_strip.h"
#include "ui/common/virtual_row_list.h"
#include "ui/search/phrase_search_results.h"
#include "ui/search/search_row_actions.h"

#include <optional>
#include <set>
#include <utility>

namespace mivor::ui {

SearchDragSelect::SearchDragSelect(PhraseSearchResults& results, SearchRowActions& actions)
    : m_results(results), m_actions(actions), m_strip(buildDragSelectOverlay(&results)) {
    m_strip->hide();
}

void SearchDragSelect::update() {
    const bool selecting = !m_actions.selectedUuids().empty();
    m_strip->setVisible(selecting);
    if (selecting) {
        // Raised so that the strip lies above the result cards.
        m_strip->raise();
    }
}

int SearchDragSelect::dragSelectItemCount() const {
    const VirtualRowList* rows = m_results.rowList();
    // Without a row list there are no items; the card keys and the y lookup guard against a null
    // list in the same way.
    return rows != nullptr ? static_cast<int>(rows->rowCount()) : 0;
}

std::string SearchDragSelect::dragSelectItemAt(int index) const {
    // A row's key is its phrase's uuid.
    return m_results.rowList()->rowAt(static_cast<std::size_t>(index)).key;
}

bool SearchDragSelect::dragSelectIsSelected(int index) const {
    return m_actions.selectedUuids().contains(dragSelectItemAt(index));
}

void SearchDragSelect::dragSelectToggleItem(const std::string& item) {
    // The set is copied, changed and set back whole: erase returns 0 when the uuid was not
    // selected, and it is then added instead.
    std::set<std::string> selection = m_actions.selectedUuids();
    if (!selection.erase(item)) {
        selection.insert(item);
    }
    m_actions.setSelectedUuids(std::move(selection));
}

std::vector<QPointer<QWidget>> SearchDragSelect::dragSelectCardKeys() const {
    std::vector<QPointer<QWidget>> cards;
    const VirtualRowList* rows = m_results.rowList();
    const std::size_t count = rows != nullptr ? rows->rowCount() : 0;
    cards.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // A row out of sight has no card, so its entry may be null; each row still gets one entry,
        // so positions match item indices.
        cards.emplace_back(rows->widgetFor(i));
    }
    return cards;
}

SearchDragSelect::Selection SearchDragSelect::dragSelectSelection() const {
    return m_actions.selectedUuids();
}

void SearchDragSelect::setDragSelectSelection(Selection selection) {
    m_actions.setSelectedUuids(std::move(selection));
}

int SearchDragSelect::dragCardIndexAtY(double y) const {
    const VirtualRowList* rows = m_results.rowList();
    // -1 means no card, here because there is no row list.
    return rows == nullptr ? -1 : rows->rowIndexAtGlobalY(y);
}

}  // namespace mivor::ui
