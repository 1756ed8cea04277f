/*
 * Runs the whole application in the test process over an in-process worker and owns that run.
 * start() turns RealWorkerAppOptions into a MivorAppEnvironment: a channel factory that makes a
 * WorkerHost, wrapped in a WatchedWorkerChannel when traffic is given, plus path providers, the
 * secret store, timers and the audio player. It then builds, shows and starts the MivorApp without
 * waiting for it. started() polls until initialization ends. close() closes the window and waits
 * for the onClosed callback to set m_closed. It then destroys the app and clears the process-wide
 * notifiers and logged-in e-mail.
 */
#include "shell/real_worker_app.h"

#include "core/app_logger.h"
#include "ui/common/app_window.h"
#include "ui/common/backend_client_base.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/notifiers.h"
#include "ui/support/settle.h"

#include <gtest/gtest.h>

#include <QTest>

#include <optional>
#include <string>
#include <utility>

namespace mivor::test {
namespace {

// An absent folder stays absent in PlatformPaths rather than becoming a string.
std::optional<std::string> pathText(const std::optional<std::filesystem::path>& folder) {
    if (!folder) {
        return std::nullopt;
    }
    return folder->string();
}

}  // namespace

RealWorkerApp::RealWorkerApp(RealWorkerAppOptions options) {
    start(std::move(options));
}

RealWorkerApp::~RealWorkerApp() {
    // A shutdown that overruns kUiWaitMs fails the current test here. After an explicit close()
    // this returns true at once, because m_app is already null.
    EXPECT_TRUE(close());
}

void RealWorkerApp::start(RealWorkerAppOptions options) {
    // Messages reach a test's log sink through the interface thread's logger.
    core::AppLogger::instance("main");
    ui::MivorAppEnvironment environment;
    // The lambda keeps its own copies of the worker options and the traffic handle, so each call
    // of the factory builds a fresh WorkerHost.
    environment.makeChannel = [worker = std::move(options.worker),
                               traffic = options.traffic]() -> std::unique_ptr<app::WorkerChannel> {
        auto host = std::make_unique<app::WorkerHost>(worker);
        if (traffic) {
            return std::make_unique<WatchedWorkerChannel>(std::move(host), traffic);
        }
        return host;
    };
    environment.documentsPath = [documents = std::move(options.documents)] { return documents; };
    environment.secretStore = std::move(options.secrets);
    environment.clientOptions.platformPaths =
        [paths = ui::PlatformPaths{options.downloads.string(), pathText(options.temporary),
                                   pathText(options.applicationSupport)}] { return paths; };
    environment.timers = options.timers;
    environment.clientOptions.timers = options.clientTimers;
    environment.makeAudioPlayer = std::move(options.makeAudioPlayer);
    // Cleared before the callback is installed, so a second start() after an earlier close() does
    // not see the old run's true.
    m_closed = false;
    environment.onClosed = [this] { m_closed = true; };
    m_app = std::make_unique<ui::MivorApp>(core::AppLogger::instance("shellMain"),
                                           std::move(environment));
    if (options.windowSize) {
        m_app->window().resize(*options.windowSize);
    }
    m_app->window().show();
    m_app->start();
}

bool RealWorkerApp::started() const {
    // Short-circuits: a timeout gives false without reading initError().
    return QTest::qWaitFor([this] { return m_app->initializeFinished(); }, kUiWaitMs) &&
           !m_app->initError();
}

bool RealWorkerApp::close() {
    if (!m_app) {
        return true;
    }
    bool shutDown = true;
    // A start that never finished is not closed, and shutDown stays true.
    if (m_app->initializeFinished()) {
        m_app->window().close();
        // Both the onClosed flag and the application's own closed() must hold within the wait.
        shutDown = QTest::qWaitFor([this] { return m_closed; }, kUiWaitMs) && m_app->closed();
    }
    m_app.reset();
    // The globals are reset only after the application is gone, leaving the next run the state of
    // a fresh process.
    ui::ErrorNotifier::install(nullptr);
    ui::InfoNotifier::install(nullptr);
    ui::loggedInEmail().set(std::nullopt);
    return shutDown;
}

}  // namespace mivor::test
