#pragma once

// Which deck a screen shows when it opens or returns. One selector per host
// screen: it loads the deck list and the last used deck, orders the decks by
// name and prefers, in this order, a deck the user picked while the loads
// ran, the last used deck, the host's current deck, and the first deck by
// name (which is then saved as the last used one, without waiting for the
// save). Interface thread only.

#include "database/rows/deck.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {

class DecksController;
class SettingsController;

struct DeckSelectorResult {
    // Every deck, sorted by name (sortDecksByName).
    std::vector<db::Deck> decks;
    // The deck to show; absent only when there is no deck.
    std::optional<std::string> selectedUuid;
    // True when a deck was chosen and it differs from the host's deck as it
    // stood after the loads: the host then loads that deck's data.
    bool changed = false;

    friend bool operator==(const DeckSelectorResult&, const DeckSelectorResult&) = default;
};

// Why the last selection could not load the decks; the host shows it in
// place of the deck list until a selection succeeds.
struct DeckLoadFailure {
    // The red bar's text: "Failed to load decks: <error>".
    std::string message;
    // The database file, named while no deck list has loaded in this run
    // (the database has never opened); absent otherwise or when not known.
    std::optional<std::string> databasePath;

    friend bool operator==(const DeckLoadFailure&, const DeckLoadFailure&) = default;
};

// The decks ordered by name, comparing UTF-16 code units without any
// collation: "A" < "B" < "a", and a name starting with a character beyond
// U+FFFF (a surrogate pair) sorts before one starting with U+E000..U+FFFF.
// Decks with equal names keep their order.
std::vector<db::Deck> sortDecksByName(std::vector<db::Deck> decks);

// Starts saving `deckUuid` as the last used deck and returns at once; the
// save's failure is ignored, as the deck stays chosen for the screen all
// the same. `settings` must outlive the save. Never throws.
void startSavingLastUsedDeck(SettingsController& settings, std::string deckUuid);

class DeckSelector {
public:
    // Whether the host screen is still shown.
    using IsMounted = std::function<bool()>;
    // The host's current deck at the moment of the call, or absent.
    using CurrentUuid = std::function<std::optional<std::string>()>;

    // Both controllers must outlive every select() this selector starts, and
    // the save of the first deck that one starts.
    // `databasePath` (empty: not known) is named by a failure while the
    // database has never opened.
    DeckSelector(DecksController& decksController, SettingsController& settingsController,
                 IsMounted isMounted, std::string databasePath = {});
    // A selection still running completes with absent and touches the host
    // no more (its isMounted and currentUuid are not called again).
    ~DeckSelector();

    DeckSelector(const DeckSelector&) = delete;
    DeckSelector& operator=(const DeckSelector&) = delete;

    // Loads the decks (DeckGetAllRequest) and the last used deck in parallel
    // and chooses the deck to show. currentUuid is called once before and
    // once after the loads. Completes with absent at once while another
    // select() of this selector runs, and with absent when the host is no
    // longer mounted after the loads or once the first deck's save as last
    // used has started. That save is not waited for, and its failure is
    // ignored. A failure of a load (or of currentUuid) completes with absent
    // after showing the red bar "Failed to load decks: <error>" when the host
    // is still mounted, and keeps it as failure(). Never throws.
    QCoro::Task<std::optional<DeckSelectorResult>> select(CurrentUuid currentUuid);

    bool inFlight() const;
    // The failure of the last selection that ran to its end; cleared when a
    // selection starts loading and when one succeeds. A host that has no
    // deck list shows it instead of a loading indicator: a failure must not
    // look like work in progress.
    const std::optional<DeckLoadFailure>& failure() const;

    // What a running selection shares with its selector; opaque to callers.
    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace mivor::ui
