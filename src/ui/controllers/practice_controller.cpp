// The practice controller: draws, prepared draws per deck, generated tasks,
// the session remembered across visits, options and evaluation. Background
// work (fills and generations) is started guarded and checks m_alive after
// every wait, since the controller may be gone by then.

#include "ui/controllers/practice_controller.h"

#include "application/workers/dto/account_info_tts_dto.h"
#include "application/workers/dto/practice_dto.h"
#include "application/workers/dto/settings_dto.h"
#include "core/app_logger.h"
#include "core/errors.h"
#include "ui/common/backend_client_base.h"
#include "ui/common/deck_languages.h"
#include "ui/common/guarded_start.h"
#include "ui/controllers/controller.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace mivor::ui {
namespace {

constexpr const char* kPracticeControllerLogger = "practice";
constexpr const char* kLlmPermission = "llm";
// The ten fixed plaques carry indices 0 to 9; buildPlaques reserves one extra slot for a possible
// AI plaque.
constexpr int kFixedPlaqueCount = 10;

void warnPractice(const std::string& message) {
    core::AppLogger::instance(kPracticeControllerLogger).warning(message);
}

// Only content and cue are kept, in the input order.
std::vector<app::PracticePhraseText> phraseTexts(const std::vector<db::Phrase>& phrases) {
    std::vector<app::PracticePhraseText> texts;
    texts.reserve(phrases.size());
    for (const db::Phrase& phrase : phrases) {
        texts.push_back(app::PracticePhraseText{phrase.content, phrase.cue});
    }
    return texts;
}

// Whether the answer is the saved set: as many distinct uuids as saved, each
// of them present.
bool isSessionMatch(const std::vector<db::Phrase>& answered, const std::vector<std::string>& savedUuids) {
    // An empty saved list never matches, so an entry with no remembered session for this deck
    // never takes the restore branch.
    if (savedUuids.empty()) {
        return false;
    }
    std::set<std::string> uuids;
    for (const db::Phrase& phrase : answered) {
        uuids.insert(phrase.phraseUuid);
    }
    // Duplicates in the answer collapse in the set. Example: saved {a,b} and answered {a,a,b} give
    // set {a,b}, size 2, both present, so it matches; answered {a,c} also has size 2, but b is
    // missing, so it does not.
    return uuids.size() == savedUuids.size() &&
           std::all_of(savedUuids.begin(), savedUuids.end(),
                       [&uuids](const std::string& uuid) { return uuids.count(uuid) == 1; });
}

// The outcome of one task generation.
struct GenerationOutcome {
    bool ok = false;
    // Holds a value only when ok is true; a failed outcome never carries text.
    std::optional<std::string> task;
};

// All arguments are taken by value so they live in the coroutine frame across the wait. Every
// exception is caught inside, so the caller always gets an outcome and never a throw.
QCoro::Task<GenerationOutcome> runAiGeneration(BackendClientBase* client, db::Deck deck, std::string label,
                                               std::vector<db::Phrase> phrases) {
    try {
        app::PracticeGenerateTaskResponse response;
        // One phrase uses the single-task request and any other count uses the multi-phrase
        // request; front() is safe here because the size is exactly one.
        if (phrases.size() == 1) {
            app::PracticeGenerateTaskRequest request;
            request.content = phrases.front().content;
            request.cue = phrases.front().cue;
            request.contentLanguage = deck.sourceLanguage;
            request.cueLanguages = targetLanguagesOr(deck, {});
            request.deckUuid = deck.deckUuid;
            response = co_await client->send(std::move(request), kPracticeGenerateLimit);
        } else {
            app::PracticeGenerateMultiTaskRequest request;
            request.phrases = phraseTexts(phrases);
            request.contentLanguage = deck.sourceLanguage;
            request.cueLanguages = targetLanguagesOr(deck, {});
            request.deckUuid = deck.deckUuid;
            response = co_await client->send(std::move(request), kPracticeGenerateLimit);
        }
        // Example: success with task "" gives ok false and logs the empty-task warning; success
        // with a missing task gives ok false with no warning.
        const bool ok = response.success && response.task && !response.task->empty();
        if (!ok && response.task && response.task->empty()) {
            warnPractice(label + " returned empty task");
        }
        co_return GenerationOutcome{ok, ok ? response.task : std::nullopt};
    } catch (const core::TimeoutException&) {
        warnPractice(label + " client timeout");
    } catch (const core::StateError& error) {
        warnPractice(label + " isolate error: " + error.what());
    } catch (...) {
        // Other failures fail the plaque without a warning.
    }
    // Reached only after a caught exception: ok is false and there is no task.
    co_return GenerationOutcome{};
}

}  // namespace

// The client and clock are kept as pointers, so both must outlive the controller. A null
// randomness source is replaced by the default one, so m_random is never null afterwards.
PracticeController::PracticeController(BackendClientBase& client, const core::Clock& clock,
                                       std::shared_ptr<core::Randomness> random)
    : m_client(&client),
      m_clock(&clock),
      m_random(random ? std::move(random) : std::make_shared<core::DefaultRandomness>()) {}

// Background coroutines hold their own copy of this shared flag; after each wait they read false
// and stop before touching members of the destroyed controller.
PracticeController::~PracticeController() {
    *m_alive = false;
}

// A deck with no entry counts as generation 0, so its first filled slot gets generation 1.
int PracticeController::generationOf(const std::string& deckUuid) const {
    const auto found = m_preload.find(deckUuid);
    return found == m_preload.end() ? 0 : found->second.generation;
}

// Expiry is not checked here; consumePreloadSlot and prewarm compare expiresAt against the clock
// themselves.
bool PracticeController::hasSlot(const std::string& deckUuid) const {
    const auto found = m_preload.find(deckUuid);
    return found != m_preload.end() && found->second.slot.has_value();
}

// The order follows m_currentPhrases; the list feeds the exclusion list of draws and the fetch in
// refreshCurrentPhrases.
std::vector<std::string> PracticeController::currentPhraseUuids() const {
    std::vector<std::string> uuids;
    uuids.reserve(m_currentPhrases.size());
    for (const db::Phrase& phrase : m_currentPhrases) {
        uuids.push_back(phrase.phraseUuid);
    }
    return uuids;
}

// --- Range, plaques, permission ----------------------------------------------------

QCoro::Task<PracticeController::PhraseRange> PracticeController::getPhraseRange(std::string deckUuid) {
    PhraseRange range;
    try {
        app::SettingsGetPracticePhraseRangeRequest request;
        request.deckUuid = deckUuid;
        // The success flag is not read: the worker answers 1 and 3 itself
        // when it fails.
        const auto response = co_await m_client->send(std::move(request));
        range.min = response.min;
        range.max = response.max;
    } catch (...) {
        // Any failure yields a default-built range, so callers of this method never see an
        // exception.
        co_return PhraseRange{};
    }
    // Example: min=5 and max=3 log the warning, and max becomes 5, so the draw asks for exactly
    // five phrases.
    if (range.max < range.min) {
        warnPractice("Corrupted phrase range for " + deckUuid + ": min=" + std::to_string(range.min) +
                     " > max=" + std::to_string(range.max) + ", clamping");
        range.max = range.min;
    }
    co_return range;
}

QCoro::Task<bool> PracticeController::checkLlmPermission() {
    try {
        app::InfoGetRequest request;
        const auto response = co_await sendOrThrow(m_client, std::move(request));
        // The permission list must contain the exact string "llm"; any failure becomes false after
        // the warning.
        co_return std::find(response.permissions.begin(), response.permissions.end(), kLlmPermission) !=
            response.permissions.end();
    } catch (...) {
        warnPractice("AI permission check failed: " + core::failureText(std::current_exception()));
    }
    co_return false;
}

QCoro::Task<int> PracticeController::countAvailableSettingsOptions() {
    const bool permitted = co_await checkLlmPermission();
    // The count is one higher when the AI permission is present.
    co_return permitted ? 3 : 2;
}

QCoro::Task<std::vector<TaskPlaque>> PracticeController::buildPlaques() {
    // A copy of the flag stays in the frame, so the check after the wait does not read a member of
    // a destroyed controller.
    const std::shared_ptr<bool> alive = m_alive;
    const bool permitted = co_await checkLlmPermission();
    if (!*alive) {
        co_return std::vector<TaskPlaque>{};
    }
    std::vector<TaskPlaque> fixed;
    fixed.reserve(kFixedPlaqueCount + 1);
    for (int index = 0; index < kFixedPlaqueCount; ++index) {
        fixed.emplace_back(HardCodedTaskPlaque{index});
    }
    // Fisher-Yates: every order equally likely.
    for (int i = kFixedPlaqueCount - 1; i > 0; --i) {
        // j stays within 0..i; the min guards against nextDouble returning 1.0, which would give
        // i+1. Example: i=9 and nextDouble 0.35 give floor(3.5)=3, so positions 9 and 3 swap.
        const int j = std::min(i, static_cast<int>(std::floor(m_random->nextDouble() * (i + 1))));
        std::swap(fixed[static_cast<std::size_t>(i)], fixed[static_cast<std::size_t>(j)]);
    }
    // Without the permission, no connectivity check is made.
    if (!permitted) {
        co_return fixed;
    }
    // A failed connectivity check leaves this true, so the AI plaque is still offered.
    bool online = true;
    try {
        app::PracticeCheckDeviceOnlineRequest request;
        const auto response = co_await m_client->send(std::move(request));
        online = response.online;
    } catch (...) {
        warnPractice("Device connectivity check failed: " + core::failureText(std::current_exception()));
    }
    if (!online) {
        co_return fixed;
    }
    std::vector<TaskPlaque> plaques;
    plaques.reserve(fixed.size() + 1);
    // The AI plaque goes first, in its loading state, followed by the ten shuffled fixed plaques:
    // eleven in all.
    plaques.emplace_back(AiTaskPlaque::loading());
    plaques.insert(plaques.end(), fixed.begin(), fixed.end());
    co_return plaques;
}

// --- Draws ---------------------------------------------------------------------------

QCoro::Task<std::optional<PracticeController::Taken>> PracticeController::drawFresh(db::Deck deck,
                                                                                     std::optional<PhraseRange> range) {
    const std::shared_ptr<bool> alive = m_alive;
    // Dropping the slot and raising the generation makes applyPreloadAiResult ignore any result
    // still loading for the replaced slot.
    if (const auto found = m_preload.find(deck.deckUuid); found != m_preload.end()) {
        found->second = PreloadState{std::nullopt, found->second.generation + 1};
    }
    // resolveOnEntry passes the range it already fetched, so only drawNext fetches it here.
    if (!range) {
        range = co_await getPhraseRange(deck.deckUuid);
    }
    app::PracticeDrawMultiNextRequest request;
    request.deckUuid = deck.deckUuid;
    // The phrases now on screen are excluded, so the next draw differs from the current one.
    request.excludedPhraseUuids = currentPhraseUuids();
    request.minPhraseCount = range->min;
    request.maxPhraseCount = range->max;
    // A send failure propagates to drawNext or resolveOnEntry, which end the busy state and
    // rethrow.
    auto response = co_await sendOrThrow(m_client, std::move(request));
    if (!*alive) {
        co_return std::nullopt;
    }
    // Nothing left to draw clears both the remembered session and the current phrases.
    if (response.phrases.empty()) {
        m_session.reset();
        m_currentPhrases.clear();
        co_return std::nullopt;
    }
    // Set before the fill below is scheduled, so the fill's request excludes these phrases as
    // well.
    m_currentPhrases = response.phrases;
    std::vector<TaskPlaque> plaques = co_await buildPlaques();
    if (!*alive) {
        co_return std::nullopt;
    }
    // The draw id ties later AI ready or failed callbacks to this draw.
    const std::int64_t drawId = nextDrawId();
    // Generation starts only when buildPlaques added an AI plaque, which needs both the permission
    // and the device being online.
    if (firstAiPlaque(plaques) != nullptr) {
        startAiGeneration(response.phrases, deck, drawId);
    }
    scheduleFillPreloadSlot(deck);
    co_return Taken{std::move(response.phrases), std::move(plaques), drawId};
}

std::optional<PracticeController::Taken> PracticeController::consumePreloadSlot(const db::Deck& deck) {
    const auto found = m_preload.find(deck.deckUuid);
    // A slot is usable only before its expiresAt; at or after that instant it is ignored and a
    // fresh draw follows.
    if (found == m_preload.end() || !found->second.slot || m_clock->now() >= found->second.slot->expiresAt) {
        return std::nullopt;
    }
    PreloadSlot slot = std::move(*found->second.slot);
    // Unlike dropSlot, the generation is kept, so a preload AI result still loading for this slot
    // reaches the taken-slot branch of applyPreloadAiResult.
    found->second = PreloadState{std::nullopt, found->second.generation};
    m_currentPhrases = slot.phrases;
    // While the slot's AI task is still loading, the next fill is deferred; applyPreloadAiResult
    // schedules it once the result arrives.
    if (!isAiPlaquePending(slot.plaques)) {
        scheduleFillPreloadSlot(deck);
    }
    return Taken{std::move(slot.phrases), std::move(slot.plaques), slot.drawId};
}

QCoro::Task<std::optional<PracticeDrawResult>> PracticeController::drawNext(db::Deck deck) {
    // A second draw while one is running returns nothing instead of starting another.
    if (!beginBusy()) {
        co_return std::nullopt;
    }
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<Taken> taken;
    try {
        taken = consumePreloadSlot(deck);
        if (!taken) {
            taken = co_await drawFresh(deck, std::nullopt);
        }
    } catch (...) {
        // endBusy runs only while the controller lives, since it writes members; the exception is
        // then rethrown unchanged.
        if (*alive) {
            endBusy(std::nullopt);
        }
        throw;
    }
    if (!*alive) {
        co_return std::nullopt;
    }
    if (!taken) {
        endBusy(std::nullopt);
        co_return std::nullopt;
    }
    // This outcome is stored as the session only if the screen left while the draw ran; otherwise
    // endBusy just clears the busy state.
    endBusy(PracticeSession{taken->phrases, taken->plaques, 0, 0});
    co_return PracticeDrawResult{std::move(taken->phrases), std::move(taken->plaques), taken->drawId};
}

QCoro::Task<std::optional<PracticeResolveResult>> PracticeController::resolveOnEntry(db::Deck deck) {
    const std::shared_ptr<bool> alive = m_alive;
    // The screen left may still be drawing or storing an answer: what it
    // ends with decides what this entry shows.
    auto settling = m_entryWaits.untilIdle();
    co_await settling;
    // A draw that started during the wait still makes beginBusy fail, and this entry then shows
    // nothing.
    if (!*alive || !beginBusy()) {
        co_return std::nullopt;
    }
    // Entering the screen ends the logged-out state, so sessions can be remembered again.
    m_loggedOut = false;
    std::optional<PracticeResolveResult> result;
    try {
        std::vector<std::string> savedUuids;
        // Saved uuids are sent only when the remembered session belongs to this deck, judged by
        // its first phrase's deckUuid.
        if (m_session && !m_session->phrases.empty() && m_session->phrases.front().deckUuid == deck.deckUuid) {
            for (const db::Phrase& phrase : m_session->phrases) {
                savedUuids.push_back(phrase.phraseUuid);
            }
        }
        const PhraseRange range = co_await getPhraseRange(deck.deckUuid);
        app::PracticeResolveOnEntryRequest request;
        request.deckUuid = deck.deckUuid;
        request.savedPhraseUuids = savedUuids;
        request.minPhraseCount = range.min;
        request.maxPhraseCount = range.max;
        auto response = co_await sendOrThrow(m_client, std::move(request));
        if (!*alive) {
            co_return std::nullopt;
        }
        if (response.phrases.empty()) {
            m_session.reset();
            m_currentPhrases.clear();
        } else if (m_session && isSessionMatch(response.phrases, savedUuids)) {
            std::vector<db::Phrase> phrases;
            for (const db::Phrase& remembered : m_session->phrases) {
                const auto fresh = std::find_if(
                    response.phrases.begin(), response.phrases.end(),
                    [&remembered](const db::Phrase& phrase) { return phrase.phraseUuid == remembered.phraseUuid; });
                phrases.push_back(*fresh);
            }
            m_currentPhrases = phrases;
            const std::int64_t drawId = nextDrawId();
            if (isAiPlaquePending(m_session->plaques)) {
                // The generation started before the screen closed reports
                // nowhere now.
                startAiGeneration(phrases, deck, drawId);
            }
            // Only a restored session brings back its task and phrase pages; a consumed slot or a
            // fresh draw starts at 0 and 0.
            result = PracticeResolveResult{std::move(phrases), m_session->plaques, m_session->taskPage,
                                           m_session->phrasePage, drawId};
        } else if (std::optional<Taken> taken = consumePreloadSlot(deck)) {
            result = PracticeResolveResult{std::move(taken->phrases), std::move(taken->plaques), 0, 0,
                                           taken->drawId};
        } else {
            std::optional<Taken> fresh = co_await drawFresh(deck, range);
            if (fresh) {
                result = PracticeResolveResult{std::move(fresh->phrases), std::move(fresh->plaques), 0, 0,
                                               fresh->drawId};
            }
        }
    } catch (...) {
        if (*alive) {
            endBusy(std::nullopt);
        }
        throw;
    }
    if (!*alive) {
        co_return std::nullopt;
    }
    if (result) {
        // As in drawNext, the result becomes the session only if the screen was left during this
        // work.
        endBusy(PracticeSession{result->phrases, result->plaques, result->taskPage, result->phrasePage});
    } else {
        endBusy(std::nullopt);
    }
    co_return result;
}

bool PracticeController::beginBusy() {
    if (m_busy) {
        return false;
    }
    m_busy = true;
    m_leftWhileBusy = false;
    // The hold keeps resolveOnEntry waiting in untilIdle until endBusy releases it.
    m_busyHold = m_entryWaits.hold();
    return true;
}

void PracticeController::endBusy(const std::optional<PracticeSession>& outcome) {
    m_busy = false;
    if (std::exchange(m_leftWhileBusy, false)) {
        // The screen that asked for this is gone; the user had moved on to
        // it, so it is what the next entry restores.
        if (outcome && !m_loggedOut) {
            m_session = outcome;
        } else {
            m_session.reset();
        }
    }
    // Released last, so a waiting entry sees the session already settled.
    m_busyHold.release();
}

void PracticeController::rememberOnLeave(std::vector<db::Phrase> phrases, std::vector<TaskPlaque> plaques,
                                         int taskPage, int phrasePage) {
    // Marking the leave lets endBusy replace what is stored below with the outcome of the draw
    // still running.
    if (m_busy) {
        m_leftWhileBusy = true;
    }
    // A session is kept only with phrases and plaques and while not logged out; anything else
    // forgets it.
    if (!m_loggedOut && !phrases.empty() && !plaques.empty()) {
        m_session = PracticeSession{std::move(phrases), std::move(plaques), taskPage, phrasePage};
    } else {
        m_session.reset();
    }
}

void PracticeController::forgetSessionWith(const std::string& phraseUuid) {
    if (m_session && std::any_of(m_session->phrases.begin(), m_session->phrases.end(),
                                 [&phraseUuid](const db::Phrase& phrase) { return phrase.phraseUuid == phraseUuid; })) {
        m_session.reset();
    }
}

QCoro::Task<std::optional<std::vector<db::Phrase>>> PracticeController::refreshCurrentPhrases(db::Deck deck) {
    // Without current phrases there is nothing to refresh and no request is sent.
    if (m_currentPhrases.empty()) {
        co_return std::nullopt;
    }
    const std::shared_ptr<bool> alive = m_alive;
    app::PracticeFetchByUuidsRequest request;
    request.deckUuid = deck.deckUuid;
    request.phraseUuids = currentPhraseUuids();
    auto response = co_await sendOrThrow(m_client, std::move(request));
    if (!*alive) {
        co_return std::nullopt;
    }
    // If none of the phrases still exists, the remembered session is dropped and nothing is
    // returned.
    if (response.phrases.empty()) {
        m_session.reset();
        co_return std::nullopt;
    }
    m_currentPhrases = response.phrases;
    co_return std::move(response.phrases);
}

// --- Prepared draws ---------------------------------------------------------------------

void PracticeController::prewarm(db::Deck deck) {
    // Warming a deck ends the logged-out state, as entering does.
    m_loggedOut = false;
    // While a draw runs, nothing is started here; drawFresh and consumePreloadSlot schedule their
    // own fills.
    if (m_busy) {
        return;
    }
    const auto found = m_preload.find(deck.deckUuid);
    // A slot that has not yet expired is left as it is.
    if (found != m_preload.end() && found->second.slot && m_clock->now() < found->second.slot->expiresAt) {
        return;
    }
    scheduleFillPreloadSlot(deck);
}

void PracticeController::scheduleFillPreloadSlot(const db::Deck& deck) {
    startGuarded(fillPreloadSlot(deck), kPracticeControllerLogger, "Preload fill failed for deck " + deck.deckUuid);
}

QCoro::Task<void> PracticeController::fillPreloadSlot(db::Deck deck) {
    const std::shared_ptr<bool> alive = m_alive;
    // The counter is taken before any wait; a later invalidation or logout makes the finished draw
    // be discarded.
    const std::uint64_t invalidationsAtStart = m_invalidations;
    try {
        const PhraseRange range = co_await getPhraseRange(deck.deckUuid);
        if (!*alive) {
            co_return;
        }
        app::PracticeDrawMultiNextRequest request;
        request.deckUuid = deck.deckUuid;
        request.excludedPhraseUuids = currentPhraseUuids();
        request.minPhraseCount = range.min;
        request.maxPhraseCount = range.max;
        auto response = co_await sendOrThrow(m_client, std::move(request));
        // An empty draw stores no slot and leaves the current entry as it was.
        if (!*alive || response.phrases.empty()) {
            co_return;
        }
        std::vector<TaskPlaque> plaques = co_await buildPlaques();
        // A slot drawn before an invalidation (or a logout) may hold a
        // changed phrase or an outdated range: it is not stored.
        if (!*alive || m_invalidations != invalidationsAtStart) {
            co_return;
        }
        // Example: a stored generation of 2 gives the new slot 3, so a preload AI result started
        // for generation 2 no longer applies.
        const int generation = generationOf(deck.deckUuid) + 1;
        const std::int64_t drawId = nextDrawId();
        const bool generate = firstAiPlaque(plaques) != nullptr;
        m_preload[deck.deckUuid] =
            PreloadState{PreloadSlot{response.phrases, std::move(plaques),
                                     m_clock->now() + kPreloadSlotLifetimeMicros, drawId},
                         generation};
        if (generate) {
            // The phrases were copied into the slot above before they are moved here.
            startPreloadAiGeneration(std::move(response.phrases), deck, generation, drawId);
        }
    } catch (...) {
        warnPractice("Preload fill failed for deck " + deck.deckUuid + ": " +
                     core::failureText(std::current_exception()));
    }
}

void PracticeController::dropSlot(const std::string& deckUuid) {
    if (const auto found = m_preload.find(deckUuid); found != m_preload.end()) {
        // The entry stays and only its slot goes, so the generation keeps counting upward and old
        // AI results stay recognisably stale.
        found->second = PreloadState{std::nullopt, found->second.generation + 1};
    }
}

void PracticeController::invalidatePreloadSlot(const std::string& deckUuid) {
    // Raising the counter also stops fills already in flight for any deck from storing their slot.
    ++m_invalidations;
    dropSlot(deckUuid);
}

void PracticeController::invalidatePreloadSlotForPhrase(const std::string& phraseUuid) {
    ++m_invalidations;
    std::vector<std::string> holding;
    // Only stored slots are checked here; fills still running are stopped by the counter raised
    // above.
    for (const auto& [deckUuid, state] : m_preload) {
        if (state.slot && std::any_of(state.slot->phrases.begin(), state.slot->phrases.end(),
                                      [&phraseUuid](const db::Phrase& phrase) {
                                          return phrase.phraseUuid == phraseUuid;
                                      })) {
            holding.push_back(deckUuid);
        }
    }
    for (const std::string& deckUuid : holding) {
        dropSlot(deckUuid);
    }
}

void PracticeController::onLogout() {
    m_loggedOut = true;
    m_session.reset();
    // Clearing the map makes preload AI results still loading find no entry and be dropped; the
    // counter stops running fills.
    m_preload.clear();
    ++m_invalidations;
}

// --- Generated tasks ------------------------------------------------------------------------

void PracticeController::reportAiResult(std::int64_t drawId, bool ok, const std::optional<std::string>& task) const {
    // Ready needs both ok and a task; anything else reports failure. Either callback may be unset.
    if (ok && task) {
        if (m_onAiTaskReady) {
            m_onAiTaskReady(drawId, *task);
        }
    } else if (m_onAiTaskFailed) {
        m_onAiTaskFailed(drawId);
    }
}

void PracticeController::startAiGeneration(std::vector<db::Phrase> phrases, db::Deck deck, std::int64_t drawId) {
    // Each start supersedes the previous ones. Example: two quick regenerations get 1 and 2; when
    // the first finishes, it sees 2 and reports nothing.
    const int generation = ++m_aiGeneration;
    // The lambda captures nothing and takes everything as parameters, which C++ copies into the
    // coroutine frame. Captured values would belong to the lambda object, which is gone once it
    // returns the task.
    auto run = [](PracticeController* self, std::shared_ptr<bool> alive, int started, std::int64_t id,
                  db::Deck target, std::vector<db::Phrase> texts) -> QCoro::Task<void> {
        auto generating = runAiGeneration(self->m_client, std::move(target), "AI task generation", std::move(texts));
        const GenerationOutcome outcome = co_await generating;
        if (!*alive || self->m_aiGeneration != started) {
            co_return;
        }
        self->reportAiResult(id, outcome.ok, outcome.task);
    };
    startGuarded(run(this, m_alive, generation, drawId, std::move(deck), std::move(phrases)), kPracticeControllerLogger,
                 "AI task generation failed");
}

void PracticeController::startPreloadAiGeneration(std::vector<db::Phrase> phrases, db::Deck deck, int generation,
                                                  std::int64_t drawId) {
    // This path ignores m_aiGeneration; staleness is judged by the slot generation in
    // applyPreloadAiResult instead.
    auto run = [](PracticeController* self, std::shared_ptr<bool> alive, int started, std::int64_t id,
                  db::Deck target, std::vector<db::Phrase> texts) -> QCoro::Task<void> {
        auto generating = runAiGeneration(self->m_client, target, "Preload AI task generation", std::move(texts));
        const GenerationOutcome outcome = co_await generating;
        if (!*alive) {
            co_return;
        }
        self->applyPreloadAiResult(target, started, id, outcome.ok, outcome.task);
    };
    startGuarded(run(this, m_alive, generation, drawId, std::move(deck), std::move(phrases)), kPracticeControllerLogger,
                 "Preload AI task generation failed");
}

void PracticeController::applyPreloadAiResult(const db::Deck& deck, int generation, std::int64_t drawId, bool ok,
                                              const std::optional<std::string>& task) {
    const auto found = m_preload.find(deck.deckUuid);
    // A different generation means the slot was replaced or dropped since the generation started,
    // so the result is discarded.
    if (found == m_preload.end() || found->second.generation != generation) {
        return;
    }
    if (found->second.slot) {
        PreloadSlot& slot = *found->second.slot;
        // The loading plaque at the front becomes ready with the task, or failed, and the slot
        // then waits to be taken.
        slot.plaques = withFirstPlaque(std::move(slot.plaques),
                                       ok && task ? AiTaskPlaque::ready(*task) : AiTaskPlaque::failed());
        return;
    }
    // The slot was taken while its task loaded: the screen shows that draw,
    // and the fill the taking skipped follows now.
    reportAiResult(drawId, ok, task);
    scheduleFillPreloadSlot(deck);
}

void PracticeController::regenerateAiTask(std::vector<db::Phrase> phrases, db::Deck deck, std::int64_t drawId) {
    startAiGeneration(std::move(phrases), std::move(deck), drawId);
}

// --- Evaluation and options ---------------------------------------------------------------------

QCoro::Task<EvaluateAnswerResult> PracticeController::evaluateAnswer(std::string contentLanguage,
                                                                     std::vector<std::string> cueLanguages,
                                                                     std::string deckUuid,
                                                                     std::vector<db::Phrase> sourcePhrases,
                                                                     std::string taskText, std::string userAnswer) {
    app::PracticeEvaluateAnswerRequest request;
    request.taskText = std::move(taskText);
    request.contentLanguage = std::move(contentLanguage);
    request.cueLanguages = std::move(cueLanguages);
    request.sourcePhrases = phraseTexts(sourcePhrases);
    request.userAnswer = std::move(userAnswer);
    request.deckUuid = std::move(deckUuid);
    const auto response = co_await sendOrThrow(m_client, std::move(request), std::nullopt, kPracticeEvaluateLimit);
    // A missing score becomes 0 and a missing analysis becomes an empty text.
    co_return EvaluateAnswerResult{response.score.value_or(0), response.analysis.value_or(std::string())};
}

QCoro::Task<db::PracticeOptions> PracticeController::loadOptions() {
    app::PracticeOptionsLoadRequest request;
    const auto response = co_await sendOrThrow(m_client, std::move(request), "loadOptions");
    // With no stored options, default-built options are returned.
    co_return response.options.value_or(db::PracticeOptions{});
}

QCoro::Task<void> PracticeController::saveOptions(db::PracticeOptions options) {
    app::PracticeOptionsSaveRequest request;
    request.options = options;
    co_await sendWriteOrThrow(m_client, std::move(request), "saveOptions");
}

}  // namespace mivor::ui
