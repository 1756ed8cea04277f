#pragma once

// The interface side of the per-deck input history: what the user typed is
// recorded after a 5 s quiet period (so a query or a phrase is recorded
// once, when the user stops typing or submits), and the worker is asked to
// synchronise the current deck's history at start-up, on a deck change,
// after a navigation and on a refresh. The worker orders and merges the
// exchanges; this controller only sends the requests.
//
// The application holds two: a shared one (MivorAppScope) and one of the
// add-phrase screen. Interface thread only. Sends are never awaited by the
// calls that return at once; their failures are logged as warnings on the
// logger "InputHistoryController" and otherwise ignored.

#include "core/clock.h"
#include "protocol/messages/input_history.pb.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace mivor::ui {

class BackendClientBase;
class UiTimer;
class UiTimerFactory;

// One typed entry waiting to be recorded. An entry whose content and cue are
// both empty is never recorded.
struct PendingHistorySubmission {
    // The deck it belongs to; absent when the host has none selected.
    std::optional<std::string> deckUuid;
    input_history::v1::HistoryType type = input_history::v1::HISTORY_TYPE_UNSPECIFIED;
    // May be empty.
    std::string content;
    // May be empty.
    std::string cue;

    // True when content or cue is not empty.
    bool hasText() const noexcept { return !content.empty() || !cue.empty(); }

    friend bool operator==(const PendingHistorySubmission&,
                           const PendingHistorySubmission&) = default;
};

class InputHistoryController : public QObject {
    Q_OBJECT

public:
    // The quiet period after the last activity before an entry is recorded.
    static constexpr std::chrono::milliseconds kDebounceDelay{5000};

    // `client` must outlive the controller. `timers` drives the debounce
    // (null: real timers; it must outlive the controller); `clock` stamps
    // recorded entries (UTC) and must outlive the controller too.
    explicit InputHistoryController(BackendClientBase& client, UiTimerFactory* timers = nullptr,
                                    const core::Clock& clock = core::systemClock(),
                                    QObject* parent = nullptr);
    ~InputHistoryController() override;

    InputHistoryController(const InputHistoryController&) = delete;
    InputHistoryController& operator=(const InputHistoryController&) = delete;

    // Makes `submission` the pending one and restarts the 5 s quiet period;
    // when it ends, the pending entry is recorded (when it has text) and its
    // deck synchronised without waiting.
    void onActivityEvent(PendingHistorySubmission submission);

    // Drops the pending entry and stops the quiet period; records
    // `submission` at once when it has text, without waiting.
    void onImmediateSubmit(PendingHistorySubmission submission);

    // Takes the pending entry and stops the quiet period; when the entry has
    // text, records it and then synchronises its deck, awaiting the
    // synchronisation too when `immediate`. Never throws.
    QCoro::Task<void> flushPendingSubmission(bool immediate = false);

    // Stops the quiet period and drops the pending entry unsent (logout).
    void cancelPendingSubmission();

    // The current deck becomes `deckUuid`; when present, its history is
    // synchronised (debounced by the worker).
    void syncOnStartup(std::optional<std::string> deckUuid);

    // When a different deck was current, its pending exchange runs now (only
    // if one is pending); then the current deck becomes `deckUuid` and, when
    // present, its history is synchronised (debounced by the worker).
    void onDeckChanged(std::optional<std::string> deckUuid);

    // Synchronises the current deck's history (debounced by the worker);
    // nothing before any deck is known.
    void syncCurrentDeck();

    // Synchronises the current deck's history now; nothing before any deck
    // is known.
    void syncCurrentDeckImmediate();

    // Stops the quiet period and drops the pending entry unsent; later
    // activity is ignored. Exchanges already requested go on.
    void dispose();

    const std::optional<std::string>& currentDeckUuid() const noexcept { return m_currentDeckUuid; }
    const std::optional<PendingHistorySubmission>& pendingSubmission() const noexcept {
        return m_pending;
    }
    bool isDebouncing() const;

private:
    QCoro::Task<void> submitAndSync(PendingHistorySubmission submission, bool immediate);
    QCoro::Task<void> syncDeck(std::string deckUuid, bool immediate, bool onlyIfPending);
    void startSubmitAndSync(PendingHistorySubmission submission);
    void startSyncDeck(std::string deckUuid, bool immediate, bool onlyIfPending);
    void stopDebounce();

    BackendClientBase* m_client;
    const core::Clock* m_clock;
    std::unique_ptr<UiTimer> m_debounce;
    std::optional<PendingHistorySubmission> m_pending;
    std::optional<std::string> m_currentDeckUuid;
    bool m_disposed = false;
};

}  // namespace mivor::ui
