#pragma once

// The application as the program runs it, over the real worker in this
// process, for the tests that follow a screen end to end.

#include "application/workers/worker_host.h"
#include "shell/watched_worker_channel.h"
#include "ui/app/mivor_app.h"
#include "ui/app/shell_fakes.h"
#include "ui/speech/audio_player.h"

#include <QSize>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace mivor::ui {
class UiTimerFactory;
}  // namespace mivor::ui

namespace mivor::test {

// What the tests vary between starts of the application. The two folders
// have no default: each test's files stay in its own temporary directory.
struct RealWorkerAppOptions {
    // The data directory, whose database the worker opens or creates.
    std::string documents;
    // The platform's downloads folder; it need not exist.
    std::filesystem::path downloads;
    // The platform's temporary and application-support folders; absent:
    // none, as on a platform that names none.
    std::optional<std::filesystem::path> temporary{};
    std::optional<std::filesystem::path> applicationSupport{};
    // The token storage, shared with the test when it signs in beforehand or
    // reads the tokens afterwards.
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    app::WorkerHostOptions worker{};
    // The window's size before it is shown; absent: its own.
    std::optional<QSize> windowSize{};
    // Null: real timers. Must outlive the application.
    ui::UiTimerFactory* timers = nullptr;
    // The worker client's timers (its requests' limits, its wake-ups, its
    // start-up and dispose waits); null: real timers. Must outlive the
    // application, and a run on virtual ones must end with nothing pending.
    ui::UiTimerFactory* clientTimers = nullptr;
    // Watches and upsets the channel to the worker (watched_worker_channel.h);
    // null: the plain channel.
    std::shared_ptr<WorkerTraffic> traffic{};
    // Makes the speech player; empty: the program's own.
    std::function<std::unique_ptr<ui::AudioPlayer>()> makeAudioPlayer{};
};

// Owns one run of the application: start() makes, shows and starts it
// without waiting for the start to finish; close() ends it the way the user
// does, and leaves the process-wide interface state (the snack bar hosts,
// the logged-in e-mail) as a fresh process has it, so the next test or run
// starts clean. A run still going at destruction is closed then, and a
// close that never finishes fails the current test.
class RealWorkerApp {
public:
    // Nothing running until start().
    RealWorkerApp() = default;
    explicit RealWorkerApp(RealWorkerAppOptions options);
    ~RealWorkerApp();

    RealWorkerApp(const RealWorkerApp&) = delete;
    RealWorkerApp& operator=(const RealWorkerApp&) = delete;

    // Starts a run; at most one at a time.
    void start(RealWorkerAppOptions options);

    // Waits (test::kUiWaitMs at most) for the start to finish; whether it
    // did, without a start failure.
    bool started() const;

    // Closes the window, waits (test::kUiWaitMs at most) until the
    // application has shut down, then destroys it; whether it shut down and
    // says it is closed.
    // A start that never finished has nothing to close; true when nothing
    // runs.
    [[nodiscard]] bool close();

    // The running application; only between start() and close().
    ui::MivorApp& app() const { return *m_app; }
    ui::MivorApp* operator->() const { return m_app.get(); }

private:
    std::unique_ptr<ui::MivorApp> m_app;
    // Set by the application once it has shut down.
    bool m_closed = false;
};

}  // namespace mivor::test
