/*
 * Runs the screen's DeckSelector and writes its result into the deck list, selection and dropdown
 * that the screen owns. The screen is redrawn when the run starts and again when it ends. Each
 * step after the wait first checks that the screen still exists.
 */
#include "ui/decks_common/deck_choice.h"

#include "ui/decks_common/deck_dropdown.h"
#include "ui/foundation/screen_action.h"

#include <utility>

namespace mivor::ui {

DeckChoice::DeckChoice(DecksController& decksController, SettingsController& settingsController, Screen screen,
                       std::string databasePath)
    : m_screen(std::move(screen)),
      m_selector(decksController, settingsController,
                 [lifetime = ScreenLifetime(m_screen.screen)] { return lifetime.alive(); },
                 std::move(databasePath)) {}

DeckChoice::~DeckChoice() = default;

QCoro::Task<std::optional<DeckSelectorResult>> DeckChoice::choose() {
    // Checked before this choice is touched after the wait: the screen owns it.
    const ScreenLifetime screen(m_screen.screen);
    // The selection is read lazily; once the screen is gone it yields nullopt rather than reading
    // freed state.
    DeckSelector::CurrentUuid currentUuid = [screen, selected = m_screen.selectedUuid] {
        return screen.alive() ? *selected : std::nullopt;
    };
    auto selecting = m_selector.select(std::move(currentUuid));
    m_screen.rebuild();
    std::optional<DeckSelectorResult> result = co_await selecting;
    if (!screen.alive()) {
        co_return std::nullopt;
    }
    if (!result) {
        m_screen.rebuild();
        co_return std::nullopt;
    }
    *m_screen.decks = result->decks;
    *m_screen.selectedUuid = result->selectedUuid;
    if (m_screen.stored) {
        m_screen.stored();
    }
    m_screen.dropdown->setDecks(*m_screen.decks);
    m_screen.rebuild();
    co_return result;
}

std::optional<DeckLoadFailure> DeckChoice::failure() const {
    // A deck list the screen already holds hides any later load failure.
    return *m_screen.decks ? std::nullopt : m_selector.failure();
}

}  // namespace mivor::ui
