/*
 * Drives the orientation lock controller against a scripted backend that answers its read of the
 * saved mode, and a callback that records or rejects each list of allowed orientations. Each test
 * scripts the stored mode, runs initialize and inspects the resulting mode, the applied lists, the
 * emitted signals and the controller's own log records.
 */
#include "ui/controllers/orientation_lock_controller.h"

#include "core/app_logger.h"

#include "../common/scripted_backend_client.h"
#include "../common/task_probe.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

class OrientationLockControllerTest : public testing::Test {
protected:
    // A missing mode scripts a failed read with error "no database", otherwise a successful one
    // carrying the mode; the request's id is echoed so the reply matches it.
    void savedMode(std::optional<db::OrientationLockMode> mode) {
        m_client.answerWith([mode](const app::ToWorker& request) {
            app::SettingsGetOrientationLockModeResponse response;
            response.requestId = request.get<app::SettingsGetOrientationLockModeRequest>().requestId;
            response.success = mode.has_value();
            response.error = mode ? std::nullopt : std::optional<std::string>("no database");
            response.mode = mode;
            return std::optional<test::ScriptedBackendClient::Outcome>(app::FromWorker(response));
        });
    }

    // Records of the controller's logger, as "LEVEL message".
    std::vector<std::string> records() {
        // Returns a copy taken under the same lock the hook takes, so the vector is never read
        // while being appended to.
        const std::lock_guard lock(m_mutex);
        return m_records;
    }

    test::ScriptedBackendClient m_client;
    // Declared after m_client, which it is built from, since members are built in declaration
    // order.
    SettingsControllerImpl m_settings{m_client};
    std::vector<std::vector<ScreenOrientation>> m_applied;
    std::mutex m_mutex;
    std::vector<std::string> m_records;
    // Declared last, so the mutex and vector it writes into are built before it and destroyed
    // after it.
    core::ScopedLogRecordHook m_hook{[this](const core::LogRecord& record) {
        if (record.loggerName == "OrientationLockController") {
            const std::lock_guard lock(m_mutex);
            m_records.push_back(std::string(core::logLevelName(record.level)) + " " + record.message);
        }
    }};
};

TEST_F(OrientationLockControllerTest, AppliesTheSavedMode) {
    savedMode(db::OrientationLockMode::landscape);
    OrientationLockControllerImpl controller(m_settings, [this](const auto& list) { m_applied.push_back(list); });
    QSignalSpy modeChanges(&controller, &OrientationLockController::modeChanged);

    test::runTask(controller.initialize());
    EXPECT_EQ(controller.mode(), db::OrientationLockMode::landscape);
    EXPECT_EQ(modeChanges.count(), 1);
    // Landscape allows exactly the two landscape orientations, applied once.
    EXPECT_EQ(m_applied, (std::vector<std::vector<ScreenOrientation>>{
                             {ScreenOrientation::landscapeLeft, ScreenOrientation::landscapeRight}}));
    EXPECT_FALSE(controller.hideButton());
}

TEST_F(OrientationLockControllerTest, AnUnreadableModeFallsBackToAutoWithAWarning) {
    savedMode(std::nullopt);
    OrientationLockControllerImpl controller(m_settings, [this](const auto& list) { m_applied.push_back(list); });

    test::runTask(controller.initialize());
    EXPECT_EQ(controller.mode(), db::OrientationLockMode::automatic);
    // Automatic restricts nothing.
    EXPECT_EQ(m_applied, std::vector<std::vector<ScreenOrientation>>{{}});
    // The warning wraps the settings failure, which names the operation and the scripted error.
    EXPECT_EQ(records(), std::vector<std::string>{"WARNING Failed to load orientation lock mode; defaulting to auto: "
                                                  "getOrientationLockMode failed: no database"});
}

TEST_F(OrientationLockControllerTest, APlatformRefusalHidesTheButtonForGood) {
    savedMode(db::OrientationLockMode::portrait);
    // The apply callback throws; the controller must catch it, hide the button and log one SEVERE
    // record.
    OrientationLockControllerImpl controller(m_settings, [](const auto&) { throw std::runtime_error("unsupported"); });
    QSignalSpy hides(&controller, &OrientationLockController::hideButtonChanged);

    test::runTask(controller.initialize());
    EXPECT_TRUE(controller.hideButton());
    EXPECT_EQ(hides.count(), 1);
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records().front().rfind("SEVERE ", 0), 0u);
}

TEST_F(OrientationLockControllerTest, ADisposedControllerIgnoresALateMode) {
    savedMode(db::OrientationLockMode::portrait);
    OrientationLockControllerImpl controller(m_settings, [this](const auto& list) { m_applied.push_back(list); });
    test::TaskProbe<void> start(controller.initialize());
    // Dispose runs before any event is pumped, so the settings answer arrives after it; initialize
    // must still finish, keeping the automatic default and applying nothing.
    controller.dispose();
    test::pumpEvents();

    ASSERT_TRUE(start.done());
    EXPECT_EQ(controller.mode(), db::OrientationLockMode::automatic);
    EXPECT_TRUE(m_applied.empty());
}

}  // namespace
}  // namespace mivor::ui
