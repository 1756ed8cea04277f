// The selection runs on a state shared with its coroutine, so that a host
// screen closed (and its selector destroyed) while the loads run leaves a
// coroutine that finds `alive` false and ends without touching the host.

#include "ui/decks_common/deck_selector.h"

#include "ui/app/notifiers.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/settings_controller.h"

#include <QString>

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

namespace mivor::ui {

struct DeckSelector::State {
    DecksController* decks;
    SettingsController* settings;
    IsMounted isMounted;
    bool alive = true;
    bool inFlight = false;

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

void showLoadFailure(const std::string& error) {
    try {
        ErrorNotifier::showError("Failed to load decks: " + error);
    } catch (...) {
        // No window to show it in; the notifier has logged it.
    }
}

QCoro::Task<void> saveQuietly(SettingsController* settings, std::string deckUuid) {
    try {
        co_await settings->saveLastUsedDeckUuid(std::move(deckUuid));
    } catch (...) {
        // The first deck is chosen all the same; next time it is chosen again.
    }
}

// Steps from reading the current deck up to the choice; throws what a load
// or a host callback throws.
QCoro::Task<std::optional<DeckSelectorResult>> chooseDeck(
    std::shared_ptr<DeckSelector::State> state, DeckSelector::CurrentUuid currentUuid) {
    const std::optional<std::string> before = currentUuid();

    // Both requests are under way before either is awaited; both are awaited
    // before a failure is passed on.
    QCoro::Task<std::vector<db::Deck>> decksTask = state->decks->getAll();
    QCoro::Task<std::optional<std::string>> lastUsedTask = state->settings->getLastUsedDeckUuid();
    std::exception_ptr failure;
    std::vector<db::Deck> loaded;
    std::optional<std::string> lastUsed;
    try {
        loaded = co_await decksTask;
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        lastUsed = co_await lastUsedTask;
    } catch (...) {
        if (!failure) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }

    if (!state->mounted()) {
        co_return std::nullopt;
    }
    std::vector<db::Deck> decks = sortDecksByName(std::move(loaded));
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
        co_await saveQuietly(state->settings, *choice);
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
    state->inFlight = true;
    std::optional<DeckSelectorResult> result;
    std::optional<std::string> failure;
    try {
        result = co_await chooseDeck(state, std::move(currentUuid));
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown error";
    }
    if (failure && state->mounted()) {
        showLoadFailure(*failure);
    }
    state->inFlight = false;
    co_return result;
}

}  // namespace

std::vector<db::Deck> sortDecksByName(std::vector<db::Deck> decks) {
    std::stable_sort(decks.begin(), decks.end(), byNameCodeUnits);
    return decks;
}

DeckSelector::DeckSelector(DecksController& decksController, SettingsController& settingsController,
                           IsMounted isMounted)
    : m_state(std::make_shared<State>(State{&decksController, &settingsController, std::move(isMounted)})) {}

DeckSelector::~DeckSelector() {
    m_state->alive = false;
}

QCoro::Task<std::optional<DeckSelectorResult>> DeckSelector::select(CurrentUuid currentUuid) {
    return runSelection(m_state, std::move(currentUuid));
}

bool DeckSelector::inFlight() const {
    return m_state->inFlight;
}

}  // namespace mivor::ui
