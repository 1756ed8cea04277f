// Debounced recording of typed entries and the per-deck synchronisation
// requests. The pending entry is cleared before anything is sent, so every
// entry is recorded at most once whichever path (quiet period, immediate
// submit, flush) takes it.

#include "ui/input_history/input_history_controller.h"

#include "application/workers/dto/backend_dto.h"
#include "core/app_logger.h"
#include "core/errors.h"
#include "ui/common/backend_client_base.h"
#include "ui/common/guarded_start.h"
#include "ui/common/ui_timer.h"

#include <QPointer>

#include <exception>
#include <utility>

namespace mivor::ui {
namespace {

constexpr const char* kInputHistoryControllerLogger = "InputHistoryController";

void warnHistory(const std::string& text, const std::exception_ptr& error) noexcept {
    try {
        core::AppLogger::instance(kInputHistoryControllerLogger)
            .warning(text + ": " + core::failureText(error, "unknown failure"));
    } catch (...) {
        // Logging never fails the caller.
    }
}

}  // namespace

InputHistoryController::InputHistoryController(BackendClientBase& client, UiTimerFactory* timers,
                                               const core::Clock& clock, QObject* parent)
    : QObject(parent),
      m_client(&client),
      m_clock(&clock),
      m_debounce((timers != nullptr ? *timers : systemUiTimerFactory()).createTimer()) {}

InputHistoryController::~InputHistoryController() = default;

bool InputHistoryController::isDebouncing() const {
    return m_debounce->isActive();
}

void InputHistoryController::stopDebounce() {
    m_debounce->stop();
}

void InputHistoryController::onActivityEvent(PendingHistorySubmission submission) {
    if (m_disposed) {
        return;
    }
    stopDebounce();
    m_pending = std::move(submission);
    m_debounce->start(kDebounceDelay, [this] {
        if (m_pending) {
            startSubmitAndSync(*std::exchange(m_pending, std::nullopt));
        }
    });
}

void InputHistoryController::onImmediateSubmit(PendingHistorySubmission submission) {
    if (m_disposed) {
        return;
    }
    stopDebounce();
    m_pending.reset();
    if (submission.hasText()) {
        startSubmitAndSync(std::move(submission));
    }
}

QCoro::Task<void> InputHistoryController::flushPendingSubmission(bool immediate) {
    std::optional<PendingHistorySubmission> pending = std::exchange(m_pending, std::nullopt);
    stopDebounce();
    if (pending && pending->hasText()) {
        co_await submitAndSync(std::move(*pending), immediate);
    }
}

void InputHistoryController::cancelPendingSubmission() {
    stopDebounce();
    m_pending.reset();
}

void InputHistoryController::syncOnStartup(std::optional<std::string> deckUuid) {
    m_currentDeckUuid = std::move(deckUuid);
    if (m_currentDeckUuid) {
        startSyncDeck(*m_currentDeckUuid, false, false);
    }
}

void InputHistoryController::onDeckChanged(std::optional<std::string> deckUuid) {
    if (m_currentDeckUuid && m_currentDeckUuid != deckUuid) {
        // The deck being left may have an exchange waiting out the worker's
        // debounce: run it now rather than lose it behind the new deck's.
        startSyncDeck(*m_currentDeckUuid, true, true);
    }
    m_currentDeckUuid = std::move(deckUuid);
    if (m_currentDeckUuid) {
        startSyncDeck(*m_currentDeckUuid, false, false);
    }
}

void InputHistoryController::syncCurrentDeck() {
    if (m_currentDeckUuid) {
        startSyncDeck(*m_currentDeckUuid, false, false);
    }
}

void InputHistoryController::syncCurrentDeckImmediate() {
    if (m_currentDeckUuid) {
        startSyncDeck(*m_currentDeckUuid, true, false);
    }
}

void InputHistoryController::dispose() {
    m_disposed = true;
    cancelPendingSubmission();
}

void InputHistoryController::startSubmitAndSync(PendingHistorySubmission submission) {
    startGuarded(submitAndSync(std::move(submission), false), kInputHistoryControllerLogger,
                 "Recording history failed");
}

void InputHistoryController::startSyncDeck(std::string deckUuid, bool immediate,
                                           bool onlyIfPending) {
    startGuarded(syncDeck(std::move(deckUuid), immediate, onlyIfPending), kInputHistoryControllerLogger,
                 "Syncing history failed");
}

QCoro::Task<void> InputHistoryController::submitAndSync(PendingHistorySubmission submission,
                                                        bool immediate) {
    if (!submission.hasText()) {
        co_return;
    }
    const QPointer<InputHistoryController> self(this);
    m_pending.reset();
    app::RecordHistoryItemRequest request;
    // A submission without a deck still goes out (with an empty deck uuid,
    // which the worker refuses like any unknown deck); there is no deck to
    // synchronise after it.
    request.deckUuid = submission.deckUuid.value_or(std::string());
    request.historyType = submission.type;
    request.content = submission.content;
    request.cue = submission.cue;
    request.time = m_clock->now();
    std::exception_ptr failure;
    try {
        // The response's success flag is not looked at: the worker logs its
        // own failures, and nothing here could do better.
        co_await m_client->send(std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        warnHistory("Failed to record history item", failure);
        co_return;
    }
    if (!self || !submission.deckUuid) {
        co_return;
    }
    if (immediate) {
        co_await syncDeck(*submission.deckUuid, true, false);
    } else {
        startSyncDeck(*submission.deckUuid, false, false);
    }
}

QCoro::Task<void> InputHistoryController::syncDeck(std::string deckUuid, bool immediate,
                                                   bool onlyIfPending) {
    app::SyncInputHistoryRequest request;
    request.deckUuid = deckUuid;
    request.immediate = immediate;
    request.onlyIfPending = onlyIfPending;
    std::exception_ptr failure;
    try {
        co_await m_client->send(std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        warnHistory("Failed to sync input history for deck " + deckUuid, failure);
    }
}

}  // namespace mivor::ui
