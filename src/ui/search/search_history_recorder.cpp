/*
 * Writes the search screen's history entries through the history controller and tracks the scroll
 * position of each view shown. A query's deck record is armed on the controller and fired, flushed
 * or dropped later, with m_deckRecordDone keeping it to one record until the query is edited.
 * Lookup, grep and grep-article records go out at once under a deck. take() binds the current
 * position to the view it came from and stores it in m_viewPositions, which positionOf reads so
 * each record carries its view's last position. persistLater, write, flush and flushBeforeExit
 * write that position under its owner view, and each timer callback first checks the owner's
 * lifetime.
 */
#include "ui/search/search_history_recorder.h"

#include "core/white_space.h"
#include "ui/common/one_shot.h"
#include "ui/common/ui_timer.h"
#include "ui/controllers/search_history_controller.h"

#include <chrono>
#include <utility>

namespace mivor::ui {
namespace {

// Delay between persistLater and the write() it schedules on the single persist timer.
constexpr std::chrono::milliseconds kScrollPersistDelay{300};
// The longest flushBeforeExit waits for the controller to confirm the pending scroll write.
constexpr std::chrono::milliseconds kExitWaitCap{300};

}  // namespace

// m_options is held by reference, so every later signature follows option changes made after
// construction; the persist timer is created once here and reused by every persistLater.
SearchHistoryRecorder::SearchHistoryRecorder(SearchHistoryController& history, const db::SearchOptions& options,
                                             UiTimerFactory& timers, ScreenLifetime lifetime,
                                             std::function<SearchHistoryShown()> shown)
    : m_history(history),
      m_options(options),
      m_timers(timers),
      m_lifetime(std::move(lifetime)),
      m_shown(std::move(shown)),
      m_persistTimer(timers.createTimer()) {}

SearchHistoryRecorder::~SearchHistoryRecorder() {
    // Leaves no delayed write pending once the recorder is gone.
    m_persistTimer->stop();
}

// --- Deck record -------------------------------------------------------------------

void SearchHistoryRecorder::queryEdited() {
    // An edit makes the new query eligible for its own deck record again.
    m_deckRecordDone = false;
    armDeckRecord();
}

void SearchHistoryRecorder::armDeckRecord() {
    // Only done-ness and the deck are checked here; dictionary mode and an empty query are checked
    // when the record fires, since both can change in the meantime.
    if (m_deckRecordDone || !m_shown().deckUuid) {
        return;
    }
    // The lifetime is captured by value, so a callback that fires after the screen ended returns
    // before it touches `this`.
    m_history.arm([lifetime = m_lifetime, this] {
        if (lifetime.alive()) {
            deckRecordDue();
        }
    });
}

void SearchHistoryRecorder::deckRecordDue() {
    const SearchHistoryShown shown = m_shown();
    // Checked again at firing time: since arming, the screen may have switched to a dictionary
    // source, lost its deck or emptied the field, or a flush may have recorded already.
    if (m_deckRecordDone || shown.dictionarySource || !shown.deckUuid || shown.query.empty()) {
        return;
    }
    // Marked before recording, so a second firing or a later flush returns early.
    m_deckRecordDone = true;
    recordDeck(shown);
}

void SearchHistoryRecorder::flushDeckRecord() {
    const SearchHistoryShown shown = m_shown();
    // Unlike deckRecordDue, this does not skip dictionary mode. For example, with the record not
    // done, deck "d" and query "cat", the pending record is flushed and cancelled and "cat" is
    // recorded once under "d".
    if (m_deckRecordDone || !shown.deckUuid || shown.query.empty()) {
        m_history.cancel();
        return;
    }
    m_deckRecordDone = true;
    m_history.flushAndCancel();
    recordDeck(shown);
}

void SearchHistoryRecorder::teardown() {
    const SearchHistoryShown shown = m_shown();
    // The same as flushDeckRecord, except that a dictionary source also cancels instead of
    // recording.
    if (!shown.deckUuid || shown.query.empty() || shown.dictionarySource || m_deckRecordDone) {
        m_history.cancel();
        return;
    }
    m_deckRecordDone = true;
    m_history.flushAndCancel();
    recordDeck(shown);
}

void SearchHistoryRecorder::cancelDeckRecord() {
    m_history.cancel();
}

void SearchHistoryRecorder::recordDeck(const SearchHistoryShown& shown) {
    // Deck records use the deck source key, a signature from the present options and the position
    // last taken for this query's deck view on the shown deck.
    m_history.record(*shown.deckUuid, shown.query, resultSignatureFor(SearchSourceKey::deck(), m_options),
                     positionOf(shown.query, SearchSourceKey::deck()), SearchSourceKey::deck());
}

// --- Dictionary records ----------------------------------------------------------------

void SearchHistoryRecorder::recordLookup(const std::string& dictionaryUuid, const std::string& query) {
    // Dictionary records hang under the deck shown now; without one nothing is recorded.
    const std::optional<std::string> deckUuid = m_shown().deckUuid;
    if (!deckUuid) {
        return;
    }
    const SearchSourceKey source = SearchSourceKey::lookup(dictionaryUuid);
    m_history.record(*deckUuid, query, resultSignatureFor(source, m_options), positionOf(query, source), source);
}

void SearchHistoryRecorder::recordGrep(const std::string& dictionaryUuid, const std::string& query) {
    const std::optional<std::string> deckUuid = m_shown().deckUuid;
    if (!deckUuid) {
        return;
    }
    const SearchSourceKey source = SearchSourceKey::grep(dictionaryUuid);
    // Grep computes its signature with the third argument false, as write() does for non-lookup
    // sources.
    m_history.record(*deckUuid, query, resultSignatureFor(source, m_options, false), positionOf(query, source),
                     source);
}

// The deck comes from the caller rather than from m_shown, but positionOf still looks up the
// position under the shown deck.
void SearchHistoryRecorder::recordGrepArticle(const std::string& title, const std::string& deckUuid,
                                              const std::string& dictionaryUuid, const HighlightedLines& lines,
                                              const std::string& grepQuery, GrepGrouping grouping) {
    GrepAux aux;
    aux.grepQuery = grepQuery;
    aux.grepDictionaryUuid = dictionaryUuid;
    aux.grouping = grouping;
    // Without highlighted lines, matchedLines keeps its default.
    if (lines) {
        aux.matchedLines = *lines;
    }
    // The article is recorded as a lookup in the grep's dictionary, under its normalised title,
    // with aux carrying what rebuilds the grep view.
    const SearchSourceKey source = SearchSourceKey::lookup(dictionaryUuid);
    const std::string query = core::normalizeSearchQuery(title);
    m_history.record(deckUuid, query, resultSignatureFor(source, m_options), positionOf(query, source), source,
                     std::move(aux));
}

// --- Positions -------------------------------------------------------------------------

void SearchHistoryRecorder::take(std::optional<SearchScrollPosition> position, const std::string& query,
                                 const SearchSourceKey& source) {
    m_position = std::move(position);
    // Without a deck the owner gets an empty deck id, which hasWritableOwner rejects. The position
    // is still kept under the empty-deck key.
    const std::string deckUuid = m_shown().deckUuid.value_or(std::string());
    m_owner = Owner{deckUuid, query, source};
    // Keyed by the source's stableId. For example, take(p, "cat", deck) with deck "d" shown stores
    // p under ("d", "cat", the deck source's id), which positionOf("cat", deck) later returns
    // while "d" is shown.
    m_viewPositions[{deckUuid, query, source.stableId()}] = m_position;
}

void SearchHistoryRecorder::expectPosition(const std::string& deckUuid, const std::string& query,
                                           const SearchSourceKey& source, const SearchScrollPosition& position) {
    // Seeds the position a view opens at, so the record made for it carries that position before
    // any take().
    m_viewPositions[{deckUuid, query, source.stableId()}] = position;
}

std::optional<SearchScrollPosition> SearchHistoryRecorder::positionOf(const std::string& query,
                                                                      const SearchSourceKey& source) const {
    // The deck is read at call time; a view never taken or expected yields nullopt.
    const auto found = m_viewPositions.find({m_shown().deckUuid.value_or(std::string()), query, source.stableId()});
    return found != m_viewPositions.end() ? found->second : std::nullopt;
}

// --- Writing ------------------------------------------------------------------------------

bool SearchHistoryRecorder::hasWritableOwner() const {
    // Both emptiness checks matter: take() stores an empty deck id when none is shown, and the
    // owner's query may be empty.
    return m_owner && !m_owner->deckUuid.empty() && !m_owner->query.empty();
}

void SearchHistoryRecorder::persistLater() {
    // The lifetime check guards a timer that outlives the screen.
    m_persistTimer->start(kScrollPersistDelay, [lifetime = m_lifetime, this] {
        if (lifetime.alive()) {
            write();
        }
    });
}

void SearchHistoryRecorder::stopPersist() {
    m_persistTimer->stop();
}

// The position goes under the view it was taken from: the field may hold
// a query typed since, whose entry it would overwrite.
void SearchHistoryRecorder::write() {
    if (!hasWritableOwner()) {
        return;
    }
    const Owner& owner = *m_owner;
    // A lookup's entry only has its scroll position updated. Every other source is recorded again
    // in full under the owner's view, with the present options' signature.
    if (owner.source.kind() == SearchSourceKey::Kind::lookup) {
        m_history.updateScrollPosition(owner.deckUuid, owner.query, m_position, owner.source);
        return;
    }
    m_history.record(owner.deckUuid, owner.query, resultSignatureFor(owner.source, m_options, false), m_position,
                     owner.source);
}

QCoro::Task<void> SearchHistoryRecorder::flush() {
    m_persistTimer->stop();
    if (!hasWritableOwner()) {
        co_return;
    }
    // The controller returns a OneShot; the coroutine resumes once it completes, and its bool
    // result is not used.
    const OneShot<bool> written =
        m_history.flushPendingScroll(m_owner->deckUuid, m_owner->query, m_position, m_owner->source);
    co_await written;
}

QCoro::Task<void> SearchHistoryRecorder::flushBeforeExit() {
    m_persistTimer->stop();
    if (!hasWritableOwner()) {
        co_return;
    }
    // `done` is completed by whichever comes first: the write's completion (true) or the cap timer
    // (false).
    OneShot<bool> done;
    m_history.flushPendingScroll(m_owner->deckUuid, m_owner->query, m_position, m_owner->source)
        .whenDone([done]() mutable { done.complete(true); });
    // A silent worker must not hold the exit up.
    std::shared_ptr<UiTimer> cap = m_timers.createTimer();
    cap->start(kExitWaitCap, [done]() mutable { done.complete(false); });
    co_await done;
    // Stopped after resuming, so the cap's callback cannot fire once the write has already
    // completed.
    cap->stop();
}

}  // namespace mivor::ui
