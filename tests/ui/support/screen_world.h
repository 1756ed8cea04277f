#pragma once

// A small model of the worker for screen tests: decks, phrases with their
// answers, the due lists, quick statistics, the settings the screens read
// and write, and the input-history items they record. serve() puts it
// behind a ScriptedBackendClient, which answers each request from the model
// a turn later. Per-request hooks fail a request with a text, or hold it
// (silent, as if the worker were slow) until release() answers it from the
// model as it stands then. Each screen's tests add only the requests of
// their own screen to respond().
//
// A right answer takes the phrase off its deck's due list (as the scheduler
// does for a young phrase), a wrong one leaves it there; skips and
// postponements take it off too.

#include "application/workers/dto/worker_catalogue.h"
#include "database/rows/deck.h"
#include "database/rows/phrase.h"
#include "ui/controllers/repeat_controller.h"

#include "../common/scripted_backend_client.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mivor::test {

// The worker's text for an undo of an answer it does not hold.
inline constexpr const char* kNoMatchingAnswer =
    "Invalid argument(s) (answerToRemove): No matching answer found in history";

class ScreenWorld {
public:
    using Pick = std::function<bool(const app::ToWorker&)>;

    std::vector<db::Deck> decks;
    std::optional<std::string> lastUsedDeck;
    std::map<std::string, db::Phrase> phrases;
    // Per deck, the due phrases in the order the worker draws them.
    std::map<std::string, std::vector<std::string>> due;
    // Per deck, newest first.
    std::map<std::string, std::vector<core::Answer>> answers;
    std::map<std::string, ui::QuickStatsOutput> stats;
    std::optional<db::RepeatOptions> repeatOptions;
    // The input-history items recorded, in the order they came.
    std::vector<app::RecordHistoryItemRequest> historyItems;
    // The search screen's: stored options, the cached dictionaries, each
    // deck's saved order, and each deck's latest search query (content,
    // cue). A deck search matches content or cue containing the query, in
    // uuid order, 50 a page.
    std::optional<db::SearchOptions> searchOptions;
    std::vector<dict::v1::Dictionary> dictionaries;
    std::map<std::string, std::vector<std::string>> dictionaryOrders;
    std::map<std::string, std::pair<std::string, std::string>> latestSearchQuery;

    // The failure text of a request, or absent to answer it.
    std::function<std::optional<std::string>(const app::ToWorker&)> fail;
    // True: the request stays unanswered until released (or its limit).
    Pick hold;

    // The model's answer to `request`, applying what it changes.
    app::FromWorker respond(const app::ToWorker& request);

    // Answers `client`'s requests from now on: held ones stay silent, the
    // rest get respond()'s answer.
    void serve(ScriptedBackendClient& client);
    // Answers every held request of `client` that `which` picks from the
    // model as it stands now, then settles.
    void release(ScriptedBackendClient& client, const Pick& which);

    static db::Deck makeDeck(const std::string& uuid, const std::string& name);
    static dict::v1::Dictionary makeDictionary(const std::string& uuid, const std::string& name);
    static db::Phrase makePhrase(const std::string& uuid, const std::string& deck,
                                 const std::string& content, const std::string& cue);

private:
    bool removeAnswer(const core::Answer& answer);
};

}  // namespace mivor::test
