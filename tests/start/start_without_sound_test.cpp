// The program on a computer where its sound library cannot be loaded: it
// starts, reaches its first screen and says once in its log why it cannot
// speak; a speaker's press then shows the player's failure. The warnings
// the interface logs on "main" outside its screens reach the log file and
// throw nothing.

#include "core/app_logger.h"
#include "core/answer_history.h"
#include "start/main_log.h"
#include "support/temp_dir.h"
#include "ui/app/app_test_support.h"
#include "ui/app/mivor_app.h"
#include "ui/common/app_window.h"
#include "ui/common/decode_phrase_answers.h"
#include "ui/common/run_task.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/exit_handlers.h"
#include "ui/speech/audio_backend.h"
#include "ui/speech/mpv_library_io.h"
#include "ui/speech/tts_controller.h"
#include "ui/speech/tts_play_button.h"
#include "ui/support/settle.h"

#include <gtest/gtest.h>

#include <QTest>

#include <functional>
#include <memory>
#include <string>

namespace mivor::ui {
namespace {

// The start of the warning logged when the player cannot start; the tests count log lines that
// begin with it.
constexpr const char* kPlayerWarning = "Audio player unavailable: Exception: libmpv could not be opened: ";

// A loader as on a computer without the library.
void* noLibrary(const char* fileName, std::string& reason) {
    // Reports failure as a loader does: a null handle, with the reason written into `reason`.
    reason = std::string(fileName) + ": cannot open shared object file: No such file or directory";
    return nullptr;
}

core::AppLogger& mainLogger() {
    // Same name, folder and program name as in the test main, so this returns the logger made
    // there.
    return core::AppLogger::instance("main", test::mainLogFolder(), "mivor");
}

TEST(StartWithoutSoundTest, TheWindowReachesItsFirstScreenAndASpeakerSaysWhyItCannotPlay) {
    // The process's log keeps lines from earlier tests, so the count is taken before and compared
    // after.
    const int warningsBefore = test::mainLogWarnings(kPlayerWarning);
    // Every attempt to load the sound library in this scope goes through `noLibrary` and fails.
    const ScopedMpvLibraryOpener opener(noLibrary);
    test::resetAppGlobals();
    const test::TempDir dir;
    const auto script = std::make_shared<test::WorkerScript>();
    test::scriptStartUp(*script);
    // The worker answers play requests with a path, so the failure can only come from the player.
    script->succeed<app::TtsPlayRequest>([](app::TtsPlayResponse& response) { response.filePath = "/cache/a.mp3"; });
    test::ManualUiTimers timers;
    MivorAppEnvironment environment =
        test::fakeAppEnvironment(script, std::make_shared<test::MemorySecretStore>(), timers, dir.path());
    // The program's own player over libmpv.
    environment.makeAudioPlayer = {};
    {
        MivorApp app(mainLogger(), std::move(environment));
        app.window().show();
        app.start();
        // Waits for either outcome, so a start-up failure shows its error instead of timing out.
        ASSERT_TRUE(QTest::qWaitFor([&] { return app.ready() || app.initError(); }, test::kUiWaitMs));
        ASSERT_FALSE(app.initError()) << *app.initError();
        ASSERT_NE(app.navigator(), nullptr);
        EXPECT_EQ(app.navigator()->currentRouteName(), "/repeat");
        ASSERT_NE(app.ttsController(), nullptr);

        QWidget host;
        auto* button = new TtsPlayButton(app.ttsController(), QStringLiteral("Play audio"), {}, &host);
        button->setSource(QStringLiteral("Guten Morgen"), QStringLiteral("deu"));
        host.show();
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->state() != TtsState::loading; }, test::kUiWaitMs));
        EXPECT_EQ(button->state(), TtsState::error);
        // The button shows the player's failure, not the loader's reason.
        EXPECT_EQ(button->errorText(), QStringLiteral("Exception: Audio player unavailable"));
        EXPECT_TRUE(button->toolTip().contains(QStringLiteral("Exception: Audio player unavailable")))
            << button->toolTip().toStdString();
        // Exactly one play request reached the worker, so the click was taken up and the failure
        // came later, at the player.
        EXPECT_EQ(script->received<app::TtsPlayRequest>().size(), 1U);
    }
    // Counted only after the application is gone, so the one warning from its start is all that is
    // added.
    test::settle();
    test::resetAppGlobals();
    EXPECT_EQ(test::mainLogWarnings(kPlayerWarning), warningsBefore + 1);
}

// --- The interface's warnings on "main" -----------------------------------

struct WarningRow {
    // Names each case in the output and in the test's name.
    const char* name;
    // Brings the warning about.
    std::function<void()> act;
    // The warning's beginning.
    std::string warning;
    friend void PrintTo(const WarningRow& row, std::ostream* os) { *os << row.name; }
};

class MainLogWarningTest : public testing::TestWithParam<WarningRow> {};

TEST_P(MainLogWarningTest, ReachesTheLogFileOnceAndThrowsNothing) {
    const WarningRow& row = GetParam();
    const int before = test::mainLogWarnings(row.warning);
    // The count is taken before and after, so only this row's warning is measured.
    EXPECT_NO_THROW(row.act());
    EXPECT_EQ(test::mainLogWarnings(row.warning), before + 1);
}

void startThePlayer() {
    const ScopedMpvLibraryOpener opener(noLibrary);
    // Even without the library a player is returned; the failure shows only as the warning.
    const std::unique_ptr<AudioPlayer> player = makeAudioPlayer("null");
    EXPECT_NE(player, nullptr);
}

void readAnUnreadableHistory() {
    db::Phrase phrase;
    phrase.phraseUuid = "p-unreadable";
    phrase.answers = core::encodeAnswerHistory({core::Answer(1'700'000'000'000'000, true)});
    phrase.answers.push_back(0x3C);  // odd length
    // The broken history is reported as a failure in the result rather than thrown.
    EXPECT_TRUE(decodePhraseAnswers(phrase).failure);
}

// The first handler fails by `fail`; the second still runs.
void runFailingExitHandlers(const std::function<void()>& fail) {
    // Static, so the captureless coroutine can reach it; reset each call so an earlier run cannot
    // satisfy the check.
    static bool secondRan = false;
    secondRan = false;
    ExitHandlers& handlers = ExitHandlers::instance();
    const int first = handlers.add([fail]() -> QCoro::Task<void> {
        fail();
        co_return;
    });
    const int second = handlers.add([]() -> QCoro::Task<void> {
        secondRan = true;
        co_return;
    });
    // On a throw both handlers are removed before rethrowing, so the shared ExitHandlers keeps
    // none of them for later tests.
    try {
        test::runTask(handlers.runAll());
    } catch (...) {
        handlers.remove(first);
        handlers.remove(second);
        throw;
    }
    handlers.remove(first);
    handlers.remove(second);
    EXPECT_TRUE(secondRan);
}

void runAnExitHandlerThatFails() {
    // Logged with its message as "Exit handler failed: Exception: disk full".
    runFailingExitHandlers([] { throw core::PlainException("disk full"); });
}

// A failure that is no standard exception.
void runAnExitHandlerThatFailsOddly() {
    // An int is no standard exception, and is logged as "unknown failure".
    runFailingExitHandlers([] { throw 42; });
}

// The last argument names each instance after its row's `name`.
INSTANTIATE_TEST_SUITE_P(
    Places, MainLogWarningTest,
    testing::Values(WarningRow{"ThePlayersStartFailure", startThePlayer, kPlayerWarning},
                    WarningRow{"AnUnreadableAnswerHistory", readAnUnreadableHistory,
                               "Answer history of phrase p-unreadable could not be read: "},
                    WarningRow{"AFailingExitHandler", runAnExitHandlerThatFails,
                               "Exit handler failed: Exception: disk full"},
                    WarningRow{"AnExitHandlerFailingWithNoStandardException",
                               runAnExitHandlerThatFailsOddly,
                               "Exit handler failed: unknown failure"}),
    [](const testing::TestParamInfo<WarningRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui
