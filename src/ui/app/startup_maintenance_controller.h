#pragma once

// The housekeeping pass the application asks the worker for once per run,
// right after the first route shows: refresh the dictionary cache, fetch the
// service's information for a logged-in user, reschedule the decks whose
// stored review dates disagree with their answers, delete daily statistics
// older than the previous month, and recalculate the statistics of decks
// whose stored statistics disagree with recomputed ones.
//
// Only the rescheduling reaches the user: an information text when it
// starts, one error per deck that ran out of time, and a summary. Everything
// else is logged as a warning on the logger "StartupMaintenanceController".
// Every request is guarded on its own; nothing is retried.
//
// The pass may outlive the controller: its steps hold a shared record that
// the destructor marks, and after every wait a step that finds the
// controller gone stops without touching the worker client. Interface thread
// only.

#include "core/clock.h"
#include "core/utc_time.h"
#include "ui/controllers/controller.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace mivor::ui {

// Seams for tests; production leaves them empty.
struct StartupMaintenanceSeams {
    // Reads the time of the stale-statistics cutoff; null: the system clock.
    // Must outlive the controller.
    const core::Clock* clock = nullptr;
    // Shows an error or an information text; empty: ErrorNotifier::showError
    // and InfoNotifier::showInfo.
    std::function<void(const std::string&)> showError;
    std::function<void(const std::string&)> showInfo;
};

class StartupMaintenanceController final : public Controller {
public:
    static constexpr const char* kLoggerName = "StartupMaintenanceController";

    // `client` must outlive the controller's waits (it does when both belong
    // to the application).
    explicit StartupMaintenanceController(BackendClientBase& client, StartupMaintenanceSeams seams = {});
    ~StartupMaintenanceController() override;

    // Runs the whole pass, once: a second call returns at once. Completes
    // when the rescheduling and the statistics maintenance are done (the
    // dictionary refresh and the information fetch may still run). A failure
    // that escapes them is shown as "Startup maintenance failed: <text>".
    QCoro::Task<void> runStartupMaintenance(bool isLoggedIn);
    bool hasRun() const noexcept { return m_hasRun; }

    // A deck's rescheduling budget in ms: 6 s for every started thousand of
    // its `phraseCount` phrases, never less than 6 s.
    static std::int64_t rescheduleBudgetMs(std::int64_t phraseCount);
    // The first day of the month before `now`'s local month, "YYYYMMDD".
    static std::string staleDailyCutoff(core::UtcMicros now);

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    bool m_hasRun = false;
};

}  // namespace mivor::ui
