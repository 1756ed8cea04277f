// The selection runs on a state shared with its coroutine, so that a host
// screen closed (and its selector destroyed) while the loads run leaves a
// coroutine that finds `alive` false and ends without touching the host.

#include "ui/decks_common/deck_selector.h"

#include "ui/controllers/decks_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/foundation/screen_action.h"

#include <QString>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace mivor::ui {

struct DeckSelector::State {
    DecksController* decks;
    SettingsController* settings;
    IsMounted isMounted;
    std::string databasePath;
    bool alive = true;
    bool inFlight = false;
    std::optional<DeckLoadFailure> failure;

    // A host callback that throws counts as not mounted: nothing more of the
    // host may be touched then.
    bool mounted() const noexcept {
        if (!alive) {
            return false;
        }
        try {
            return !isMounted || isMounted();
        } catch (...) {
            return false;
        }
    }
};

namespace {

constexpr const char* kLoadDecksFailed = "Failed to load decks: ";

bool byNameCodeUnits(const db::Deck& left, const db::Deck& right) {
    const QString a = QString::fromStdString(left.name);
    const QString b = QString::fromStdString(right.name);
    // char16_t compares as unsigned code units; UTF-8 bytes would give code
    // point order instead.
    return std::lexicographical_compare(a.utf16(), a.utf16() + a.size(), b.utf16(),
                                        b.utf16() + b.size(),
                                        [](char16_t x, char16_t y) { return x < y; });
}

bool containsDeck(const std::vector<db::Deck>& decks, const std::string& uuid) {
    return std::any_of(decks.begin(), decks.end(),
                       [&uuid](const db::Deck& deck) { return deck.deckUuid == uuid; });
}

// Steps from reading the current deck up to the choice; throws a load's
// failure with its text, and what a host callback throws.
QCoro::Task<std::optional<DeckSelectorResult>> chooseDeck(
    std::shared_ptr<DeckSelector::State> state, DeckSelector::CurrentUuid currentUuid) {
    const std::optional<std::string> before = currentUuid();

    // Both requests are under way before either is awaited; both are awaited
    // before a failure is passed on, the deck list's first.
    auto decksTask = attempt(state->decks->getAll());
    auto lastUsedTask = attempt(state->settings->getLastUsedDeckUuid());
    Result<std::vector<db::Deck>> loaded = co_await decksTask;
    const Result<std::optional<std::string>> lastUsedLoad = co_await lastUsedTask;
    if (!loaded) {
        throw std::runtime_error(loaded.error());
    }
    if (!lastUsedLoad) {
        throw std::runtime_error(lastUsedLoad.error());
    }
    const std::optional<std::string>& lastUsed = lastUsedLoad.value();

    if (!state->mounted()) {
        co_return std::nullopt;
    }
    std::vector<db::Deck> decks = sortDecksByName(std::move(loaded.value()));
    const std::optional<std::string> now = currentUuid();

    std::optional<std::string> choice;
    if (now && now != before && containsDeck(decks, *now)) {
        choice = now;  // picked by the user while the loads ran
    } else if (lastUsed && containsDeck(decks, *lastUsed)) {
        choice = lastUsed;
    } else if (now && containsDeck(decks, *now)) {
        choice = now;
    } else if (!decks.empty()) {
        choice = decks.front().deckUuid;
        // Not waited for: a busy worker may take long over a write whose
        // failure changes nothing (the first deck is chosen all the same, and
        // next time it is chosen again), and the screen would wait with it.
        startSavingLastUsedDeck(*state->settings, *choice);
        if (!state->mounted()) {
            co_return std::nullopt;
        }
    }

    DeckSelectorResult result;
    result.changed = choice.has_value() && choice != now;
    result.selectedUuid = std::move(choice);
    result.decks = std::move(decks);
    co_return result;
}

QCoro::Task<std::optional<DeckSelectorResult>> runSelection(
    std::shared_ptr<DeckSelector::State> state, DeckSelector::CurrentUuid currentUuid) {
    if (state->inFlight) {
        co_return std::nullopt;
    }
    // The state outlives the selector for as long as this selection holds
    // it, so the flag is always there to clear.
    const BusyScope inFlight(ScreenLifetime([] { return true; }), state->inFlight);
    state->failure.reset();
    auto choosing = attempt(chooseDeck(state, std::move(currentUuid)));
    Result<std::optional<DeckSelectorResult>> result = co_await choosing;
    if (!result) {
        DeckLoadFailure failure{kLoadDecksFailed + result.error(), std::nullopt};
        if (!state->decks->hasLoadedDecks() && !state->databasePath.empty()) {
            failure.databasePath = state->databasePath;
        }
        if (state->mounted()) {
            showActionError(failure.message);
        }
        state->failure = std::move(failure);
        co_return std::nullopt;
    }
    co_return std::move(result.value());
}

}  // namespace

std::vector<db::Deck> sortDecksByName(std::vector<db::Deck> decks) {
    std::stable_sort(decks.begin(), decks.end(), byNameCodeUnits);
    return decks;
}

void startSavingLastUsedDeck(SettingsController& settings, std::string deckUuid) {
    startScreenAction(
        [](SettingsController* controller, std::string deck) -> QCoro::Task<void> {
            auto saving = attempt(controller->saveLastUsedDeckUuid(std::move(deck)));
            co_await saving;
        }(&settings, std::move(deckUuid)),
        "Saving the last used deck failed");
}

DeckSelector::DeckSelector(DecksController& decksController, SettingsController& settingsController,
                           IsMounted isMounted, std::string databasePath)
    : m_state(std::make_shared<State>(
          State{&decksController, &settingsController, std::move(isMounted), std::move(databasePath), true, false,
                std::nullopt})) {}

DeckSelector::~DeckSelector() {
    m_state->alive = false;
}

QCoro::Task<std::optional<DeckSelectorResult>> DeckSelector::select(CurrentUuid currentUuid) {
    return runSelection(m_state, std::move(currentUuid));
}

bool DeckSelector::inFlight() const {
    return m_state->inFlight;
}

const std::optional<DeckLoadFailure>& DeckSelector::failure() const {
    return m_state->failure;
}

}  // namespace mivor::ui
