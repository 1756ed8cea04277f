// The Settings screen over a scripted worker client and log files in memory
// or in a temporary folder: which log it opens, which answers apply when
// lists and reads overlap, the export's outcomes and the two maintenance
// buttons.

#include "ui/settings/settings_screen.h"

#include "support/temp_dir.h"
#include "ui/common/error_container_box.h"
#include "ui/common/primary_clipboard.h"
#include "ui/controllers/settings_controller.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/notifiers.h"
#include "ui/foundation/snack_bar_host.h"
#include "ui/settings/log_viewer_controller.h"
#include "ui/settings/settings_logs_section.h"

#include "../app/shell_fakes.h"
#include "../common/fake_primary_channel.h"
#include "../common/manual_ui_timers.h"
#include "../common/scripted_backend_client.h"
#include "../common/task_probe.h"
#include "../support/navigator_window.h"
#include "../support/screen_world.h"
#include "../support/screenshots.h"
#include "../support/settle.h"
#include "fake_log_files.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;
using test::ScriptedBackendClient;
using test::Outcome;

constexpr core::UtcMicros kMarch2 = 1709337600LL * core::kMicrosPerSecond;
// Same day stamps as the listing test, one kMicrosPerDay apart.
constexpr core::UtcMicros kMarch1 = kMarch2 - core::kMicrosPerDay;

// Entries for the in-memory files under /logs, the folder the default m_logViewer lists; tests
// pick them by their picker label.
const LogFileEntry kMain2{kMarch2, "main", "/logs/mivor-main-2024-03-02.log"};
const LogFileEntry kBackend2{kMarch2, "backend", "/logs/mivor-backend-2024-03-02.log"};
const LogFileEntry kMain1{kMarch1, "main", "/logs/mivor-main-2024-03-01.log"};

// The screen as the only route of a navigator, over a scripted client that
// answers from the screen-test world; a test scripts its own answers per
// request type.
class SettingsScreenTest : public testing::Test {
protected:
    SettingsScreenTest() {
        core::AppLogger::instance("main");
        // The test world answers the client's requests from here on; m_hold and m_answer are
        // references into it, so tests script it by assigning them.
        m_world.serve(m_client);
        // Added oldest first, so the picker's newest-main-first order cannot come from insertion
        // order; each text marks which file the view shows.
        m_files->addFile("mivor-main-2024-03-01.log", QStringLiteral("day one"));
        m_files->addFile("mivor-backend-2024-03-02.log", QStringLiteral("worker log"));
        m_files->addFile("mivor-main-2024-03-02.log", QStringLiteral("main log"));

        // The factory builds only /settings and returns nullptr for any other name; the screen
        // itself is created lazily in the page callback.
        m_window = std::make_unique<test::NavigatorWindow>(
            MivorAppScopeData{&m_client, &m_settings, nullptr},
            [this](const RouteSettings& settings) -> std::unique_ptr<Route> {
                if (settings.name != "/settings") {
                    return nullptr;
                }
                return Route::page(settings, NavDirection::forward, [this] {
                    // m_logViewer is read when the page is built, not when the window is made, so
                    // useFolder takes effect only if called before open().
                    return new SettingsScreen(SettingsScreenDependencies{&m_settings, m_logViewer.get()});
                });
            },
            nullptr, QSize(600, 900));
        m_navigator = m_window->navigator();
    }

    ~SettingsScreenTest() override {
        // The window goes first so the screen is destroyed before the global theme is put back to
        // light for the next test.
        m_window.reset();
        appThemeMode().set(ThemeMode::light);
    }

    // Logs from a folder on disk instead of the memory.
    void useFolder(const std::filesystem::path& folder) {
        // Built without m_files, this viewer reads the real folder; it must replace the default
        // before open() builds the screen.
        m_logViewer = std::make_unique<LogViewerController>(folder.string(), "mivor", m_client);
    }

    SettingsScreen& open() {
        // Calling open() again replaces the route and destroys the previous screen; the loops
        // below rely on that for a fresh screen each pass.
        m_navigator->showInitialRoute("/settings");
        m_window->scope()->show();
        settle();
        return screen();
    }

    SettingsScreen& screen() const {
        auto* shown = qobject_cast<SettingsScreen*>(m_navigator->currentRoute()->page());
        EXPECT_NE(shown, nullptr);
        return *shown;
    }

    // Waits for the reads on Qt's thread pool as well.
    bool waitFor(const std::function<bool()>& condition) const {
        // qWaitFor keeps processing events until the condition holds or kUiWaitMs pass, returning
        // false on timeout so callers can ASSERT on it.
        return QTest::qWaitFor(condition, test::kUiWaitMs);
    }

    static void settle() { test::settle(); }

    QStringList pickerLabels() const {
        QStringList labels;
        QComboBox* picker = screen().logsSection()->picker();
        for (int i = 0; i < picker->count(); ++i) {
            // A separator row is recognised by the 'separator' accessible description QComboBox
            // gives it, and printed as '---' so one list states both the labels and where the
            // dividers sit.
            labels << (picker->itemData(i, Qt::AccessibleDescriptionRole).toString() == QStringLiteral("separator")
                           ? QStringLiteral("---")
                           : picker->itemText(i));
        }
        return labels;
    }

    void choose(const LogFileEntry& entry) const {
        QComboBox* picker = screen().logsSection()->picker();
        const int index = picker->findText(SettingsLogsSection::entryLabel(entry));
        ASSERT_GE(index, 0);
        // setCurrentIndex does not emit activated, which Qt sends only for user picks, so the
        // signal is emitted by hand to act as a user pick.
        picker->setCurrentIndex(index);
        emit picker->activated(index);
    }

    template <typename Request>
    int count() const {
        int found = 0;
        // Counts every request of the given type the client has sent since the test began.
        for (const auto& item : m_client.sent) {
            found += item.message.holds<Request>() ? 1 : 0;
        }
        return found;
    }

    // Look for a record of the 'main' logger with this text at severe or info level respectively.
    bool shownError(const std::string& text) const { return m_log.contains("main", core::LogLevel::severe, text); }
    bool shownInfo(const std::string& text) const { return m_log.contains("main", core::LogLevel::info, text); }
    // Number of severe records from 'main'; tests expect zero to show a stale or late outcome
    // raised no error.
    int severeCount() const {
        int found = 0;
        for (const auto& record : m_log.records()) {
            found += record.loggerName == "main" && record.level == core::LogLevel::severe ? 1 : 0;
        }
        return found;
    }

    bool saveEnabled() const { return screen().logsSection()->saveButton()->isEnabled(); }

    // Declaration order matters: the timers exist before the client that takes them, the client
    // before the settings controller and viewer that take it, and m_files before the viewer that
    // shares it.
    test::LogSink m_log;
    test::ManualUiTimers m_timers;
    ScriptedBackendClient m_client{&m_timers};
    SettingsControllerImpl m_settings{m_client};
    std::shared_ptr<test::FakeLogFiles> m_files = std::make_shared<test::FakeLogFiles>();
    // The default viewer lists /logs through m_files instead of the disk, so its reads and
    // listings can be held, failed or released by the tests.
    std::unique_ptr<LogViewerController> m_logViewer =
        std::make_unique<LogViewerController>("/logs", "mivor", m_client, m_files);
    test::ScreenWorld m_world;
    // References into m_world: assigning m_hold keeps the requests it matches pending, and
    // m_answer supplies a test's own outcome for the requests it handles.
    std::function<bool(const app::ToWorker&)>& m_hold = m_world.hold;
    std::function<std::optional<Outcome>(const app::ToWorker&)>& m_answer = m_world.ownOutcome;
    std::unique_ptr<test::NavigatorWindow> m_window;
    AppNavigator* m_navigator = nullptr;
};

TEST_F(SettingsScreenTest, OpensOnTheNewestMainLogWithOneDividerBetweenDays) {
    test::TempDir dir;
    for (const auto& [name, text] : {std::pair{"mivor-main-2024-03-01.log", "day one\n"},
                                     std::pair{"mivor-backend-2024-03-02.log", "worker\n"},
                                     std::pair{"mivor-main-2024-03-02.log", "{\"message\":\"Main isolate started\"}\n"}}) {
        // Each temporary stream writes its text and closes at the end of the statement, before the
        // viewer lists the folder.
        std::ofstream(dir.path() / name) << text;
    }
    useFolder(dir.path());
    SettingsScreen& shown = open();

    // Disk reads end asynchronously, so the test waits until any text arrives.
    ASSERT_TRUE(waitFor([&] { return !shown.logText().isEmpty(); }));
    EXPECT_EQ(shown.selectedLogFile()->filePath, (dir.path() / "mivor-main-2024-03-02.log").string());
    EXPECT_EQ(shown.logsSection()->textView()->toPlainText(),
              QStringLiteral("{\"message\":\"Main isolate started\"}\n"));
    // Labels are 'date isolate'; one divider separates the two days, and none sits between entries
    // of the same day.
    EXPECT_EQ(pickerLabels(), QStringList({"2024-03-02 main", "2024-03-02 backend", "---", "2024-03-01 main"}));
    EXPECT_EQ(shown.logsSection()->picker()->currentText(), QStringLiteral("2024-03-02 main"));
    EXPECT_EQ(shown.logsSection()->textView()->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_TRUE(shown.logsSection()->textView()->isReadOnly());
    EXPECT_TRUE(shown.logsSection()->copyButton()->isEnabled());
    EXPECT_TRUE(saveEnabled());
    EXPECT_FALSE(shown.errorBox()->isVisible());
}

// A missing folder: the picker holds a single disabled placeholder, nothing is selected and copy
// and save are off.
TEST_F(SettingsScreenTest, WithoutLogsOnlyTheDisabledNoLogsEntryAndNeitherButton) {
    test::TempDir dir;
    useFolder(dir.path() / "absent");
    SettingsScreen& shown = open();

    EXPECT_EQ(pickerLabels(), QStringList({"No logs yet"}));
    auto* model = qobject_cast<QStandardItemModel*>(shown.logsSection()->picker()->model());
    ASSERT_NE(model, nullptr);
    EXPECT_FALSE(model->item(0)->isEnabled());
    EXPECT_FALSE(shown.logsSection()->copyButton()->isEnabled());
    EXPECT_FALSE(saveEnabled());
    EXPECT_TRUE(shown.logText().isEmpty());
    EXPECT_FALSE(shown.selectedLogFile());
}

TEST_F(SettingsScreenTest, OnlyTheLatestPickShowsItsTextWhateverOrderTheReadsEnd) {
    SettingsScreen& shown = open();
    ASSERT_EQ(shown.logText(), QStringLiteral("main log"));

    // The backend read stays pending until released, so the later pick of the earlier day finishes
    // first.
    m_files->heldPaths.insert(kBackend2.filePath);
    choose(kBackend2);
    settle();
    // The selection moves at once, before its read ends.
    EXPECT_EQ(shown.selectedLogFile(), kBackend2);
    choose(kMain1);
    settle();
    EXPECT_EQ(shown.logText(), QStringLiteral("day one"));

    // The older read ends last; its text must not replace the current pick's.
    m_files->releaseRead(kBackend2.filePath);
    settle();
    EXPECT_EQ(shown.selectedLogFile(), kMain1);
    EXPECT_EQ(shown.logText(), QStringLiteral("day one"));
}

TEST_F(SettingsScreenTest, AStaleReadFailureShowsNothing) {
    SettingsScreen& shown = open();
    m_files->heldPaths.insert(kBackend2.filePath);
    // With its text removed, the held backend read fails when released, after a newer pick.
    m_files->texts.erase(kBackend2.filePath);
    choose(kBackend2);
    choose(kMain1);
    settle();
    m_files->releaseRead(kBackend2.filePath);
    settle();
    EXPECT_EQ(shown.logText(), QStringLiteral("day one"));
    // A failure for a pick that is no longer current logs nothing at severe level.
    EXPECT_EQ(severeCount(), 0);
}

TEST_F(SettingsScreenTest, TextThatIsNotUtf8EmptiesTheViewAndKeepsTheEntry) {
    test::TempDir dir;
    std::ofstream(dir.path() / "mivor-main-2024-03-02.log") << "ok";
    // Binary mode keeps the invalid byte pair as written.
    std::ofstream(dir.path() / "mivor-backend-2024-03-02.log", std::ios::binary) << "bad \xC3\x28 bytes";
    useFolder(dir.path());
    SettingsScreen& shown = open();
    ASSERT_TRUE(waitFor([&] { return shown.logText() == QStringLiteral("ok"); }));

    const std::string bad = (dir.path() / "mivor-backend-2024-03-02.log").string();
    choose(LogFileEntry{kMarch2, "backend", bad});
    // The screen's prefix followed by the viewer's failure text.
    const std::string expected = "Failed to read log: FormatException: Invalid UTF-8 in " + bad;
    ASSERT_TRUE(waitFor([&] { return shownError(expected); }));
    EXPECT_TRUE(shown.logText().isEmpty());
    EXPECT_TRUE(shown.logsSection()->textView()->toPlainText().isEmpty());
    // The failed entry stays selected while the view is emptied.
    EXPECT_EQ(shown.selectedLogFile()->filePath, bad);
}

TEST_F(SettingsScreenTest, AFailedListingShowsTheBoxAndKeepsTheTextUntilARefreshHidesIt) {
    SettingsScreen& shown = open();
    ASSERT_EQ(shown.logText(), QStringLiteral("main log"));

    // Makes the next listing throw; the screen shows it with an 'Exception: ' prefix.
    m_files->listFailure = "Directory listing failed";
    test::runTask(shown.refresh());
    EXPECT_EQ(shown.errorText(), "Exception: Directory listing failed");
    EXPECT_TRUE(shown.errorBox()->isVisible());
    EXPECT_EQ(shown.errorBox()->text(), QStringLiteral("Exception: Directory listing failed"));
    EXPECT_TRUE(shown.logFiles().empty());
    EXPECT_EQ(pickerLabels(), QStringList({"No logs yet"}));
    // Listing failed, yet the previous selection and its text are kept; only the list, picker and
    // save button reflect the failure.
    EXPECT_EQ(shown.selectedLogFile(), kMain2);
    EXPECT_EQ(shown.logText(), QStringLiteral("main log"));
    EXPECT_FALSE(saveEnabled());

    // The box goes before the new listing answers.
    m_files->listFailure.reset();
    // The listing stays pending until releaseLists.
    m_files->holdLists = true;
    test::TaskProbe<void> refreshing(shown.refresh());
    settle();
    EXPECT_FALSE(shown.errorText());
    EXPECT_FALSE(shown.errorBox()->isVisible());
    m_files->releaseLists();
    settle();
    EXPECT_TRUE(refreshing.done());
    EXPECT_FALSE(shown.errorText()) << *shown.errorText();
    // Three listings: the one at open, the failed refresh, and this one.
    EXPECT_EQ(m_files->listCount, 3);
    EXPECT_EQ(shown.logFiles().size(), 3U);
}

TEST_F(SettingsScreenTest, OnlyTheLatestListingApplies) {
    SettingsScreen& shown = open();
    m_files->holdLists = true;
    // The first refresh's listing is held; the second refresh runs while it is still pending.
    test::TaskProbe<void> first(shown.refresh());
    settle();
    // The second listing fails; the first, answered later, is stale.
    m_files->holdLists = false;
    m_files->listFailure = "gone";
    test::runTask(shown.refresh());
    m_files->listFailure.reset();
    m_files->releaseLists();
    settle();
    EXPECT_EQ(shown.errorText(), "Exception: gone");
    EXPECT_TRUE(shown.logFiles().empty());
}

TEST_F(SettingsScreenTest, ExportSaysWhereItSavedAndTurnsSaveOffMeanwhile) {
    // Only export requests are held; the rest are answered as usual.
    m_hold = [](const app::ToWorker& request) { return request.holds<app::LogsExportRequest>(); };
    SettingsScreen& shown = open();
    QTest::mouseClick(shown.logsSection()->saveButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(shown.isExporting());
    EXPECT_FALSE(saveEnabled());

    app::LogsExportResponse response;
    // The held export is the last request sent, so its id comes from sent.back().
    response.requestId = m_client.sent.back().requestId;
    response.success = true;
    response.savedPath = "/home/user/Downloads/mivor_logs.zip";
    ASSERT_TRUE(m_client.release(m_client.sent.back().requestId, Outcome(app::FromWorker(response))));
    settle();
    // The saved path from the response appears in an info notice, and save is enabled again.
    EXPECT_TRUE(shownInfo("Saved to /home/user/Downloads/mivor_logs.zip"));
    EXPECT_FALSE(shown.isExporting());
    EXPECT_TRUE(saveEnabled());
}

TEST_F(SettingsScreenTest, AFailedExportShowsItsErrorOrExportFailed) {
    struct Case {
        std::optional<std::string> error;
        std::string shown;
    };
    for (const Case& row : {Case{"Exception: No log files to export", "Exception: No log files to export"},
                            Case{std::nullopt, "Export failed"}}) {
        // row is captured by reference; it stays valid for the pass in which the lambda is used,
        // and the next pass assigns a new lambda.
        m_answer = [&row](const app::ToWorker& request) -> std::optional<Outcome> {
            if (!request.holds<app::LogsExportRequest>()) {
                return std::nullopt;
            }
            // A failure response with an empty error, then overwritten with the row's error; an
            // absent error shows the fallback 'Export failed'.
            app::FromWorker response = ScriptedBackendClient::failureFor(request, "");
            response.get<app::LogsExportResponse>().error = row.error;
            return Outcome(response);
        };
        SCOPED_TRACE(row.shown);
        // Each pass opens the route anew, so it starts from a fresh screen.
        SettingsScreen& shown = open();
        shown.save();
        settle();
        EXPECT_TRUE(shownError(row.shown));
        EXPECT_FALSE(shown.isExporting());
        // A failed export leaves the three listed files in place.
        EXPECT_EQ(shown.logFiles().size(), 3U);
        EXPECT_TRUE(saveEnabled());
    }
}

TEST_F(SettingsScreenTest, AnExportTheClientGivesUpOnShowsTheTimeOutTextAlone) {
    m_hold = [](const app::ToWorker& request) { return request.holds<app::LogsExportRequest>(); };
    SettingsScreen& shown = open();
    shown.save();
    settle();
    const std::string id = m_client.sent.back().requestId;
    // At 119 s of the client's 120 s limit the export is still pending, so save stays off.
    m_timers.advance(119s);
    settle();
    EXPECT_FALSE(saveEnabled());
    // The last second reaches the limit: the client's timeout text is shown with no prefix and
    // save comes back.
    m_timers.advance(1s);
    settle();
    EXPECT_TRUE(shownError("TimeoutException after 0:02:00.000000: Request " + id + " timed out after 120s"));
    EXPECT_TRUE(saveEnabled());
}

TEST_F(SettingsScreenTest, LoadDefaultsClearsTheSettingsTurnsTheThemeLightAndHidesTheBox) {
    appThemeMode().set(ThemeMode::dark);
    // A failing listing makes the error box show on open, so its hiding can be observed.
    m_files->listFailure = "unreadable";
    SettingsScreen& shown = open();
    ASSERT_TRUE(shown.errorBox()->isVisible());

    QTest::mouseClick(shown.loadDefaultsButton(), Qt::LeftButton);
    settle();
    // Exactly one clear request is sent per click.
    EXPECT_EQ(count<app::SettingsClearRequest>(), 1);
    EXPECT_EQ(appThemeMode().value(), ThemeMode::light);
    EXPECT_FALSE(shown.errorBox()->isVisible());
    EXPECT_TRUE(shownInfo("Settings restored to defaults"));
}

TEST_F(SettingsScreenTest, AFailedLoadDefaultsShowsNothingKeepsTheThemeAndLogsTheFailure) {
    appThemeMode().set(ThemeMode::dark);
    // Only the clear request fails; other requests are left unscripted.
    m_answer = [](const app::ToWorker& request) -> std::optional<Outcome> {
        if (!request.holds<app::SettingsClearRequest>()) {
            return std::nullopt;
        }
        return Outcome(ScriptedBackendClient::failureFor(request, "Exception: x"));
    };
    SettingsScreen& shown = open();
    shown.loadDefaults();
    settle();
    EXPECT_EQ(appThemeMode().value(), ThemeMode::dark);
    // No severe record: the failure goes to the log at warning level, carrying the controller's
    // 'clearSettings failed' text.
    EXPECT_EQ(severeCount(), 0);
    EXPECT_FALSE(shownInfo("Settings restored to defaults"));
    EXPECT_TRUE(m_log.contains("main", core::LogLevel::warning, "Load defaults failed: clearSettings failed: Exception: x"));
}

TEST_F(SettingsScreenTest, ClearCacheSaysWhatHappened) {
    SettingsScreen& shown = open();
    QTest::mouseClick(shown.clearCacheButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(count<app::ClearDictCachesRequest>(), 1);
    EXPECT_TRUE(shownInfo("All caches cleared"));

    // From here every request fails, including the same button's second press on the same screen.
    m_answer = [](const app::ToWorker& request) -> std::optional<Outcome> {
        return Outcome(ScriptedBackendClient::failureFor(request, "Exception: x"));
    };
    shown.clearCache();
    settle();
    // The shown error wraps the controller's text in 'Failed to clear caches: '.
    EXPECT_TRUE(shownError("Failed to clear caches: clearDictCaches failed: Exception: x"));
}

// A busy worker answers "Load defaults" and "Clear cache" after the client's
// usual ten seconds: the screen waits for its answer instead of reporting a
// failure (or keeping the theme) while the worker still does the work.
TEST_F(SettingsScreenTest, ALateAnswerOfTheWorkerIsShownAsItsOutcomeNotAsAFailure) {
    // Per row: the request to hold, the button's object name, the notice expected once it is
    // answered, and the theme afterwards; only load defaults turns it light.
    struct Row {
        const char* name;
        std::function<bool(const app::ToWorker&)> held;
        const char* button;
        const char* info;
        ThemeMode themeAfter;
    };
    const Row rows[] = {
        {"load defaults", [](const app::ToWorker& r) { return r.holds<app::SettingsClearRequest>(); },
         "loadDefaultsButton", "Settings restored to defaults", ThemeMode::light},
        {"clear cache", [](const app::ToWorker& r) { return r.holds<app::ClearDictCachesRequest>(); },
         "clearCacheButton", "All caches cleared", ThemeMode::dark},
    };
    SettingsScreen& shown = open();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Dark before each click, so a light theme afterwards can only come from load defaults.
        appThemeMode().set(ThemeMode::dark);
        m_hold = row.held;
        // Buttons are found by object name, so the rows need no accessors.
        QTest::mouseClick(shown.findChild<QPushButton*>(QString::fromUtf8(row.button)), Qt::LeftButton);
        settle();
        // Ten seconds pass with the request still held; the screen must log neither an error nor a
        // 'Load defaults failed' warning.
        m_timers.advance(std::chrono::seconds(10));
        settle();
        EXPECT_EQ(severeCount(), 0);
        EXPECT_FALSE(m_log.containsStartingWith("main", core::LogLevel::warning, "Load defaults failed"));

        m_hold = {};
        // With holding off, every held request is answered, so the late outcome is applied as a
        // success.
        m_world.release(m_client, [](const app::ToWorker&) { return true; });
        settle();
        EXPECT_TRUE(shownInfo(row.info));
        EXPECT_EQ(severeCount(), 0);
        EXPECT_EQ(appThemeMode().value(), row.themeAfter);
    }
}

TEST_F(SettingsScreenTest, CopyPutsTheTextOnBothClipboards) {
    auto channel = std::make_shared<test::FakePrimaryChannel>();
    // A recording channel receives what reaches the primary selection; it is removed again before
    // the checks so the global setting does not outlive the test.
    PrimaryClipboard::setChannel(channel);
    SettingsScreen& shown = open();
    QTest::mouseClick(shown.logsSection()->copyButton(), Qt::LeftButton);
    settle();
    PrimaryClipboard::setChannel(nullptr);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("main log"));
    EXPECT_EQ(channel->sent, std::vector<QString>{QStringLiteral("main log")});
    EXPECT_TRUE(shownInfo("Copied to clipboard"));
}

TEST_F(SettingsScreenTest, ShowsTheApplicationsVersionAsPlainText) {
    const QString previous = QCoreApplication::applicationVersion();
    // Markup in the version must be shown literally.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3 <b>"));
    SettingsScreen& shown = open();
    // Restored right after open(); the label already holds the text it was built with.
    QCoreApplication::setApplicationVersion(previous);
    EXPECT_TRUE(shown.versionLabel()->isVisible());
    EXPECT_EQ(shown.versionLabel()->text(), QStringLiteral("1.2.3 <b>"));
    EXPECT_EQ(shown.versionLabel()->textFormat(), Qt::PlainText);
}

TEST_F(SettingsScreenTest, AnswersForAClosedScreenAreDropped) {
    m_hold = [](const app::ToWorker& request) { return request.holds<app::LogsExportRequest>(); };
    // Both the export and the newest main log's read are held, so each answer arrives after the
    // screen is gone.
    m_files->heldPaths.insert(kMain2.filePath);
    SettingsScreen& shown = open();
    shown.save();
    settle();
    const QPointer<SettingsScreen> closed(&shown);
    // Showing the initial route again replaces and destroys this screen; the QPointer turns null
    // once it is deleted.
    m_navigator->showInitialRoute("/settings");
    ASSERT_TRUE(waitFor([&] { return closed.isNull(); }));
    m_files->releaseRead(kMain2.filePath);
    app::LogsExportResponse response;
    response.requestId = m_client.sent.back().requestId;
    response.success = true;
    response.savedPath = "/tmp/x.zip";
    // Both answers now arrive for the destroyed screen and must show no notice.
    m_client.release(response.requestId, Outcome(app::FromWorker(response)));
    settle();
    EXPECT_FALSE(shownInfo("Saved to /tmp/x.zip"));
}

// Pictures for looking at by eye, written only when MIVOR_SCREENSHOT_DIR
// names a folder (the Xvfb run sets it).
TEST_F(SettingsScreenTest, ScreenshotWithLogsInBothThemes) {
    const std::optional<QString> folder = test::screenshotFolder();
    if (!folder) {
        GTEST_SKIP() << test::kNoScreenshotFolder;
    }
    const QPalette palette = QApplication::palette();
    QString text;
    // Forty lines whose minute field runs 00 to 39, padded to width 2 with '0' in base 10.
    for (int line = 0; line < 40; ++line) {
        text += QStringLiteral("{\"timestamp\":\"2024-03-02T08:%1:00.000Z\",\"level\":\"INFO\",\"isolate\":\"main\","
                               "\"message\":\"Synchronisation finished: pulled 3 changes, pushed 1\"}\n")
                    .arg(line, 2, 10, QLatin1Char('0'));
    }
    // Replaces the newest main log's text before the screen reads it.
    m_files->texts["/logs/mivor-main-2024-03-02.log"] = text;
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    // Each theme sets its palette and opens a fresh screen built under it.
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window->scope()));
        settle();
        const QString name = QStringLiteral("%1/settings_logs_%2.png")
                                 .arg(*folder,
                                      mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light"));
        EXPECT_TRUE(m_window->scope()->grab().save(name));
    }
    // The palette is global to the application, so the original is restored.
    QApplication::setPalette(palette);
}

}  // namespace
}  // namespace mivor::ui
