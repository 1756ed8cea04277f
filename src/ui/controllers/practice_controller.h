#pragma once

// Decides which phrases and task plaques the practice screen shows. One
// instance for the application, on the interface thread; every question
// goes to the worker through the client.
//
// Invariants:
// - One prepared draw (slot) per deck, served only while the clock is before
//   the moment it was stored plus 600 s; an expired slot stays until a fresh
//   draw or an invalidation drops it.
// - Each deck's state carries a generation; a preload task generation
//   reports only while the deck's generation is still the one it was
//   started with.
// - One invalidation count, moved by both invalidations and by onLogout: a
//   fill that saw it move while it ran stores nothing, so a draw made before
//   an invalidation is never served after it.
// - Each draw, slot and restored session has an id; the generated-task
//   reports name it, so the screen applies a result only to its own draw.
// - drawNext and resolveOnEntry do not overlap: a second drawNext answers
//   none at once, while resolveOnEntry waits until the running one, and
//   every entry hold a screen took, has ended (the screen left may still be
//   drawing, or storing an answer, and the entry shows what that work
//   decides). Fills, generations and refreshes are not guarded.
// - A screen that leaves while its draw or restore runs hands over what it
//   showed, but the user had asked to move on: the session becomes what
//   that draw or restore ends with (nothing when it fails or finds none).
//
// Warnings go to the logger "practice". Interface thread only.

#include "core/clock.h"
#include "core/randomness.h"
#include "database/rows/deck.h"
#include "database/rows/phrase.h"
#include "database/rows/practice_options.h"
#include "ui/common/work_count.h"
#include "ui/controllers/practice_session.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {

class BackendClientBase;

// How long the interface waits for a generated task and for an evaluation.
inline constexpr std::chrono::milliseconds kPracticeGenerateLimit{35000};
inline constexpr std::chrono::milliseconds kPracticeEvaluateLimit{40000};
// How long a prepared draw may be served after it was stored.
inline constexpr std::int64_t kPreloadSlotLifetimeMicros = 600'000'000;

class PracticeController {
public:
    using AiTaskReadyCallback = std::function<void(std::int64_t drawId, const std::string& task)>;
    using AiTaskFailedCallback = std::function<void(std::int64_t drawId)>;

    // `client` and `clock` must outlive the controller; `random` orders the
    // fixed plaques (null: the system's random source).
    explicit PracticeController(BackendClientBase& client, const core::Clock& clock = core::systemClock(),
                                std::shared_ptr<core::Randomness> random = nullptr);
    ~PracticeController();

    PracticeController(const PracticeController&) = delete;
    PracticeController& operator=(const PracticeController&) = delete;

    // Set by the practice screen while it is shown; empty removes.
    void setOnAiTaskReady(AiTaskReadyCallback callback) { m_onAiTaskReady = std::move(callback); }
    void setOnAiTaskFailed(AiTaskFailedCallback callback) { m_onAiTaskFailed = std::move(callback); }

    // The next draw for `deck`: its live slot, else a fresh draw. None while
    // another draw or restore runs, or when the deck yields no phrases.
    // Throws what the draw request throws (time-out, worker gone, a failed
    // response's text).
    QCoro::Task<std::optional<PracticeDrawResult>> drawNext(db::Deck deck);
    // The remembered session when the worker confirms its phrases, else the
    // live slot or a fresh draw at pages 0. Waits first while a draw or
    // restore runs or an entry hold is kept. None when the deck yields no
    // phrases. Throws as drawNext.
    QCoro::Task<std::optional<PracticeResolveResult>> resolveOnEntry(db::Deck deck);
    // Remembers what the closing screen showed (nothing while logged out or
    // when either list is empty). While a draw or restore runs, its outcome
    // replaces this when it ends.
    void rememberOnLeave(std::vector<db::Phrase> phrases, std::vector<TaskPlaque> plaques, int taskPage,
                         int phrasePage);
    // Kept by a screen while an answer it records may change what the next
    // entry shows; resolveOnEntry waits until it is released.
    [[nodiscard]] WorkCount::Hold holdEntry() { return m_entryWaits.hold(); }
    // An answer was stored for the phrase after its screen had gone: a
    // remembered session holding it would show it again as unanswered, so
    // it is forgotten and the next entry draws anew.
    void forgetSessionWith(const std::string& phraseUuid);
    // Fresh copies of the current phrases; none when there are none, or when
    // any no longer qualifies (the session is then forgotten). Throws as
    // drawNext.
    QCoro::Task<std::optional<std::vector<db::Phrase>>> refreshCurrentPhrases(db::Deck deck);
    // Prepares the deck's slot in the background unless a live one exists.
    void prewarm(db::Deck deck);
    // Forgets the session and every slot; fills under way store nothing.
    void onLogout();
    // A new task generation for the shown draw `drawId`.
    void regenerateAiTask(std::vector<db::Phrase> phrases, db::Deck deck, std::int64_t drawId);
    // Drops every slot holding the phrase.
    void invalidatePreloadSlotForPhrase(const std::string& phraseUuid);
    // Drops the deck's slot.
    void invalidatePreloadSlot(const std::string& deckUuid);

    // Evaluates a typed answer (40 s). Throws WorkerFailure with the
    // worker's error text alone, or the client's own failure.
    QCoro::Task<EvaluateAnswerResult> evaluateAnswer(std::string contentLanguage,
                                                     std::vector<std::string> cueLanguages, std::string deckUuid,
                                                     std::vector<db::Phrase> sourcePhrases, std::string taskText,
                                                     std::string userAnswer);
    // Whether the account holds "llm"; false (with a warning) on any failure.
    QCoro::Task<bool> checkLlmPermission();
    // 3 with the permission, else 2.
    QCoro::Task<int> countAvailableSettingsOptions();
    // The stored options, or the defaults. Throws "loadOptions failed: <error>".
    QCoro::Task<db::PracticeOptions> loadOptions();
    // Throws "saveOptions failed: <error>". Waits for the worker's own
    // answer (workerAnswerLimit).
    QCoro::Task<void> saveOptions(db::PracticeOptions options);

    // --- For tests -----------------------------------------------------------
    const std::vector<db::Phrase>& currentPhrases() const { return m_currentPhrases; }
    const std::optional<PracticeSession>& session() const { return m_session; }
    bool busy() const { return m_busy; }
    // The deck's generation (0 without an entry) and whether it holds a slot.
    int generationOf(const std::string& deckUuid) const;
    bool hasSlot(const std::string& deckUuid) const;

    struct PhraseRange {
        std::int64_t min = 1;
        std::int64_t max = 3;
    };

private:
    struct PreloadSlot {
        std::vector<db::Phrase> phrases;
        std::vector<TaskPlaque> plaques;
        core::UtcMicros expiresAt = 0;
        std::int64_t drawId = 0;
    };
    struct PreloadState {
        std::optional<PreloadSlot> slot;
        int generation = 0;
    };
    struct Taken {
        std::vector<db::Phrase> phrases;
        std::vector<TaskPlaque> plaques;
        std::int64_t drawId = 0;
    };

    QCoro::Task<std::optional<Taken>> drawFresh(db::Deck deck, std::optional<PhraseRange> range);
    void scheduleFillPreloadSlot(const db::Deck& deck);
    QCoro::Task<void> fillPreloadSlot(db::Deck deck);
    std::optional<Taken> consumePreloadSlot(const db::Deck& deck);
    QCoro::Task<std::vector<TaskPlaque>> buildPlaques();
    QCoro::Task<PhraseRange> getPhraseRange(std::string deckUuid);
    void startAiGeneration(std::vector<db::Phrase> phrases, db::Deck deck, std::int64_t drawId);
    void startPreloadAiGeneration(std::vector<db::Phrase> phrases, db::Deck deck, int generation,
                                  std::int64_t drawId);
    void applyPreloadAiResult(const db::Deck& deck, int generation, std::int64_t drawId, bool ok,
                              const std::optional<std::string>& task);
    void reportAiResult(std::int64_t drawId, bool ok, const std::optional<std::string>& task) const;
    void dropSlot(const std::string& deckUuid);
    // Marks a draw or restore as running; false when one already is.
    bool beginBusy();
    // Ends the running draw or restore with what it shows (none: nothing,
    // or a failure); a screen that left meanwhile gets it as its session.
    void endBusy(const std::optional<PracticeSession>& outcome);
    std::vector<std::string> currentPhraseUuids() const;
    std::int64_t nextDrawId() { return ++m_lastDrawId; }

    BackendClientBase* m_client;
    const core::Clock* m_clock;
    std::shared_ptr<core::Randomness> m_random;
    // Background work checks it after every wait: the controller may be gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    std::optional<PracticeSession> m_session;
    std::vector<db::Phrase> m_currentPhrases;
    bool m_busy = false;
    // The screen left while the running draw or restore was under way.
    bool m_leftWhileBusy = false;
    // The running draw or restore and the screens' entry holds.
    WorkCount m_entryWaits;
    WorkCount::Hold m_busyHold;
    bool m_loggedOut = false;
    // The newest generated task's run: an older run's answer is dropped.
    // Counted here rather than with the screens' Newest tickets, which
    // controllers may not use: they sit on the screen kit's own level.
    int m_aiGeneration = 0;
    std::uint64_t m_invalidations = 0;
    std::int64_t m_lastDrawId = 0;
    std::map<std::string, PreloadState> m_preload;
    AiTaskReadyCallback m_onAiTaskReady;
    AiTaskFailedCallback m_onAiTaskFailed;
};

}  // namespace mivor::ui
