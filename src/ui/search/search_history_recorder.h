#pragma once

// The search screen's history recording: the one deck record of a query,
// the records of answered lookups, greps and articles opened from grep
// results, and the scroll position of the shown view with the view it was
// taken from.
//
// Invariants:
// - A query's deck search is recorded once: the deck record stays done
//   until the query is edited (queryEdited) or the screen resets it.
// - A position is written only under the view it was taken from (deck,
//   query, source), never under a query typed since; while that view has no
//   deck or no query nothing is written.
// - Every record carries the last position taken in this screen of its own
//   view on the present deck, or none.
// - A delayed write (persistLater) goes 300 ms later; a flush or write
//   stops it first.
// Interface thread only.

#include "database/rows/search_options.h"
#include "ui/controllers/search_history_model.h"
#include "ui/foundation/screen_action.h"
#include "ui/search/lookup_article_view.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

namespace mivor::ui {

class SearchHistoryController;
class UiTimer;
class UiTimerFactory;

// What the screen shows now, as the history names it.
struct SearchHistoryShown {
    std::optional<std::string> deckUuid;
    // The field's query, normalised.
    std::string query;
    // A lookup or grep dictionary is chosen.
    bool dictionarySource = false;
};

class SearchHistoryRecorder {
public:
    // `history`, `options` (what every signature is computed from) and
    // `timers` must outlive the recorder. `lifetime` is its owner's: a timer
    // that fires after it ended does nothing. `shown` is asked at every
    // record.
    SearchHistoryRecorder(SearchHistoryController& history, const db::SearchOptions& options, UiTimerFactory& timers,
                          ScreenLifetime lifetime, std::function<SearchHistoryShown()> shown);
    ~SearchHistoryRecorder();

    SearchHistoryRecorder(const SearchHistoryRecorder&) = delete;
    SearchHistoryRecorder& operator=(const SearchHistoryRecorder&) = delete;

    // --- The deck record ---------------------------------------------------
    // The query was edited: its deck search is due 5 s from now.
    void queryEdited();
    // (Re)starts the 5 s deck record, unless done or no deck is chosen; when
    // it fires it records only in deck mode with a query.
    void armDeckRecord();
    // Records the deck search now (a pending record first), unless done or
    // no deck or query is shown; then only drops the pending one.
    void flushDeckRecord();
    // The screen goes: as flushDeckRecord, and nothing in dictionary mode.
    void teardown();
    // Drops the pending deck record.
    void cancelDeckRecord();
    bool deckRecordDone() const { return m_deckRecordDone; }
    void setDeckRecordDone(bool done) { m_deckRecordDone = done; }

    // --- Dictionary records (nothing without a deck) -------------------------
    void recordLookup(const std::string& dictionaryUuid, const std::string& query);
    void recordGrep(const std::string& dictionaryUuid, const std::string& query);
    // An article opened from grep results, under its title's query, with
    // what rebuilds the grep view.
    void recordGrepArticle(const std::string& title, const std::string& deckUuid, const std::string& dictionaryUuid,
                           const HighlightedLines& lines, const std::string& grepQuery, GrepGrouping grouping);

    // --- Positions -----------------------------------------------------------
    // `position` is now the position of `query`'s view in `source` on the
    // shown deck, which owns it.
    void take(std::optional<SearchScrollPosition> position, const std::string& query, const SearchSourceKey& source);
    // Replaces the position and keeps its owner.
    void setPosition(std::optional<SearchScrollPosition> position) { m_position = std::move(position); }
    // The view of (deck, query, source) opens at `position` when recorded.
    void expectPosition(const std::string& deckUuid, const std::string& query, const SearchSourceKey& source,
                        const SearchScrollPosition& position);
    // The last position taken in this screen of `query`'s view in `source`
    // on the shown deck.
    std::optional<SearchScrollPosition> positionOf(const std::string& query, const SearchSourceKey& source) const;
    const std::optional<SearchScrollPosition>& position() const { return m_position; }

    // --- Writing the position --------------------------------------------------
    // Writes it 300 ms from now.
    void persistLater();
    void stopPersist();
    // Writes it now without waiting: a lookup's entry changes its position
    // only, another source's is recorded again.
    void write();
    // Writes it now; completes when written.
    QCoro::Task<void> flush();
    // The application is about to exit: the write, waited for at most
    // 300 ms.
    QCoro::Task<void> flushBeforeExit();

private:
    // The view a position was taken from.
    struct Owner {
        std::string deckUuid;
        std::string query;
        SearchSourceKey source;
    };
    using ViewKey = std::tuple<std::string, std::string, std::string>;

    void recordDeck(const SearchHistoryShown& shown);
    void deckRecordDue();
    bool hasWritableOwner() const;

    SearchHistoryController& m_history;
    const db::SearchOptions& m_options;
    UiTimerFactory& m_timers;
    ScreenLifetime m_lifetime;
    std::function<SearchHistoryShown()> m_shown;
    std::unique_ptr<UiTimer> m_persistTimer;
    bool m_deckRecordDone = false;
    std::optional<SearchScrollPosition> m_position;
    std::optional<Owner> m_owner;
    // The last position taken per (deck, query, source stable id).
    std::map<ViewKey, std::optional<SearchScrollPosition>> m_viewPositions;
};

}  // namespace mivor::ui
