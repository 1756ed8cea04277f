#pragma once

// A small model of the worker for screen tests: decks, phrases with their
// answers, the due lists, quick statistics, the settings the screens read
// and write, and the input-history items they record. serve() puts it
// behind a ScriptedBackendClient, which answers each request from the model
// a turn later. Per-request hooks fail a request with a text, or hold it
// (silent, as if the worker were slow) until release() answers it from the
// model as it stands then. Each screen's tests add only the requests of
// their own screen to respond(); a test that needs an answer the model does
// not give (an odd payload, a failure without a text) sets `ownOutcome`.
//
// A right answer takes the phrase off its deck's due list (as the scheduler
// does for a young phrase), a wrong one leaves it there; skips and
// postponements take it off too.

#include "application/workers/dto/worker_catalogue.h"
#include "core/config.h"
#include "database/rows/added_phrases_options.h"
#include "database/rows/deck.h"
#include "database/rows/phrase.h"
#include "database/rows/practice_options.h"
#include "ui/controllers/repeat_controller.h"

#include "ui/controllers/practice_session.h"

#include "../common/scripted_backend_client.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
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
    // Per deck, the month sections oldest first; a statistics request gets
    // those within its months.
    std::map<std::string, std::vector<app::StatsMonthSection>> statsSections;
    std::optional<db::RepeatOptions> repeatOptions;
    std::optional<db::AddedPhrasesOptions> addedPhrasesOptions;
    // What a bulk move answers as moved; absent: the number of phrases moved.
    std::optional<std::int64_t> bulkMoveCount;
    // The input-history items recorded, in the order they came.
    std::vector<app::RecordHistoryItemRequest> historyItems;
    // The dictionaries of the local cache, each deck's saved order, and per
    // dictionary the articles by lookup key (a word key, or a whole phrase).
    // A word lookup answers the keys of the content's words it holds; a
    // phrase lookup the content's key. The phrase-cache check answers only
    // the (dictionary, phrase) pairs in `locallyCachedPhrases`.
    std::vector<dict::v1::Dictionary> dictionaries;
    std::map<std::string, std::vector<std::string>> dictionaryOrders;
    std::map<std::string, std::map<std::string, dict::v1::ArticleList>> articles;
    std::set<std::pair<std::string, std::string>> locallyCachedPhrases;
    // The decks screen: phrase counts and learned quantities by deck (a
    // deck missing is missing from the answer), minimum repetitions by the
    // horizon's hours (0 when missing). A created deck gets the uuid
    // "created-<n>" and is appended to `decks`.
    std::map<std::string, std::int64_t> phraseCounts;
    std::map<std::string, double> learnedQuantities;
    std::map<double, std::int64_t> minReps;
    int createdDecks = 0;

    // Practice: per deck, the phrases a draw picks from, in draw order (a
    // draw takes the first `max` not excluded, or the first `max` of all
    // when fewer than `min` are left); the account's permissions; the
    // probe's answer; the generated task (absent: a failed response); the
    // evaluation; the options; per deck, the phrase range and task language.
    std::map<std::string, std::vector<std::string>> practicePool;
    std::vector<std::string> permissions;
    bool online = true;
    std::optional<std::string> generatedTask = std::string("A generated task.");
    ui::EvaluateAnswerResult evaluation{7, "Well done."};
    std::optional<db::PracticeOptions> practiceOptions;
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> phraseRanges;
    std::map<std::string, std::string> taskLanguages;
    // The search screen's: stored options, and each deck's latest search
    // query (content, cue). A deck search matches content or cue containing
    // the query, in uuid order, 50 a page.
    std::optional<db::SearchOptions> searchOptions;
    std::map<std::string, std::pair<std::string, std::string>> latestSearchQuery;
    // The login screen's: the stored configuration, and the verdicts on the
    // magic codes submitted, in order: "ok", "invalid" (the service refuses
    // the code) or a failure text; with none left a code is taken.
    core::Config config;
    std::deque<std::string> magicCodeVerdicts;
    // The phrase editor's phrase, whose history is kept in the phrase as the
    // worker keeps it (blob and lastAnsweredAt), so every read decodes it
    // afresh. Reads and changes of this phrase are answered from it alone;
    // while its uuid is empty every phrase is the model's above.
    db::Phrase editorPhrase;

    // The failure text of a request, or absent to answer it.
    std::function<std::optional<std::string>(const app::ToWorker&)> fail;
    // True: the request stays unanswered until released (or its limit).
    Pick hold;
    // True: the request waits its turn behind the worker's other work, busy
    // but making progress: unanswered until released, with no limit running.
    Pick busy;
    // A test's own outcome for a request, ahead of `fail` and the model;
    // absent: they answer.
    std::function<std::optional<ScriptedBackendClient::Outcome>(const app::ToWorker&)> ownOutcome;

    // The model's answer to `request`, applying what it changes.
    app::FromWorker respond(const app::ToWorker& request);

    // Answers `client`'s requests from now on: held ones stay silent, the
    // rest get respond()'s answer.
    void serve(ScriptedBackendClient& client);
    // Answers every held request of `client` that `which` picks from the
    // model as it stands now, then settles.
    void release(ScriptedBackendClient& client, const Pick& which);

    // The editor phrase's history, oldest first, stored as the worker
    // stores it; and read back.
    void setEditorHistory(const std::vector<core::Answer>& history);
    std::vector<core::Answer> editorHistory() const;

    static db::Deck makeDeck(const std::string& uuid, const std::string& name);
    static dict::v1::Dictionary makeDictionary(const std::string& uuid, const std::string& name);
    static db::Phrase makePhrase(const std::string& uuid, const std::string& deck,
                                 const std::string& content, const std::string& cue);

private:
    bool removeAnswer(const core::Answer& answer);
    // The practice requests' answers (screen_world_practice.cpp); false
    // when `request` is not one of them.
    bool respondPractice(const app::ToWorker& request, app::FromWorker& response);
    // The editor phrase's requests (screen_world_editor.cpp); false when
    // `request` is not about it.
    bool respondEditor(const app::ToWorker& request, app::FromWorker& response);
    // The outcome `ownOutcome` gives, else respond()'s.
    ScriptedBackendClient::Outcome outcomeFor(const app::ToWorker& request);
    std::vector<db::Phrase> practiceDraw(const std::string& deckUuid, const std::vector<std::string>& excluded,
                                         std::int64_t min, std::int64_t max);
    core::UtcMicros newestCreatedAt() const;
};

}  // namespace mivor::test
