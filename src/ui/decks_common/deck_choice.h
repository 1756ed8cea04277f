#pragma once

// How a screen that shows one deck chooses it: its DeckSelector runs, and
// the outcome goes into the screen's deck list, its selection and its deck
// dropdown, the screen redrawn at each step. The screen then does only what
// follows a choice (load the deck's data, say). Interface thread only.

#include "database/rows/deck.h"
#include "ui/decks_common/deck_selector.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace mivor::ui {

class DeckDropdown;
class DecksController;
class SettingsController;

class DeckChoice {
public:
    // What a choice writes and redraws; the screen owns all of it and this
    // choice, so nothing of it is touched once the screen is gone.
    struct Screen {
        const QObject* screen = nullptr;
        std::optional<std::vector<db::Deck>>* decks = nullptr;
        std::optional<std::string>* selectedUuid = nullptr;
        DeckDropdown* dropdown = nullptr;
        // Redraws the screen from its state.
        std::function<void()> rebuild;
        // Optional: runs once a choice is stored, before the dropdown and
        // the redraw see it (the screen derives what it keeps of the deck).
        std::function<void()> stored;
    };

    // Both controllers must outlive every choose() this choice starts.
    // `databasePath` (empty: not known) is named by a failure while the
    // database has never opened.
    DeckChoice(DecksController& decksController, SettingsController& settingsController, Screen screen,
               std::string databasePath = {});
    ~DeckChoice();

    DeckChoice(const DeckChoice&) = delete;
    DeckChoice& operator=(const DeckChoice&) = delete;

    // Runs the selector with the screen's selection and redraws at once (a
    // retry shows the loading indicator again, not the old failure). Once it
    // ends, while the screen exists: without a choice (the loads failed, or
    // another choose() runs) it redraws; with one it stores the deck list
    // and the selection, hands the list to the dropdown (an open menu
    // closes) and redraws. Yields the choice, absent when there is none or
    // the screen is gone. Throws only what the screen's callbacks throw.
    QCoro::Task<std::optional<DeckSelectorResult>> choose();

    // The deck-list failure the screen shows: the last selection's, only
    // while the screen holds no deck list (a list it has stays shown).
    std::optional<DeckLoadFailure> failure() const;

private:
    Screen m_screen;
    DeckSelector m_selector;
};

}  // namespace mivor::ui
