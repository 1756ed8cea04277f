// The speech player over the real libmpv with the null audio output (no
// sound card needed): MP3 from memory and from a file plays to its end, a
// stop mid-play completes nothing, bytes that are not MP3 open nothing else,
// and the start path works under a locale that formats numbers with a
// comma.

#include "ui/speech/mpv_audio_player_io.h"

#include "support/temp_dir.h"
#include "ui/speech/audio_backend.h"
#include "ui/speech/tts_controller.h"
#include "ui/speech/tts_play_button.h"

#include "../app/shell_fakes.h"
#include "../common/scripted_backend_client.h"
#include "../common/task_probe.h"
#include "../support/settle.h"
#include "../support/silent_mp3.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QTest>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

using test::ScriptedBackendClient;
using test::Outcome;

// Spins the event loop for at most test::kUiWaitMs, so queued player signals and coroutine
// resumptions are delivered while waiting; the result says whether the condition came true in
// time.
bool waitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, test::kUiWaitMs);
}

// Writes the bytes as a binary file and replaces any file already at `path`; the stream is closed
// when `out` leaves scope, so the file is complete before any caller loads it.
void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Records every state the player announces.
struct StateLog {
    explicit StateLog(AudioPlayer& player) {
        // `receiver` is the context object of the connection, so the connection ends with the log
        // and the lambda never runs on a destroyed `this`.
        QObject::connect(&player, &AudioPlayer::stateChanged, &receiver,
                         [this](const AudioPlayerState& state) { states.push_back(state); });
    }

    // Tests compare this count with an exact number, so a completion announced twice shows up as a
    // failure.
    int count(AudioProcessingState processing) const {
        return static_cast<int>(std::count_if(states.begin(), states.end(), [processing](const auto& state) {
            return state.processing == processing;
        }));
    }
    // Stays true once any announced state was playing, even after the player has stopped again.
    bool sawPlaying() const {
        return std::any_of(states.begin(), states.end(), [](const auto& state) { return state.playing; });
    }

    QObject receiver;
    std::vector<AudioPlayerState> states;
};

class MpvAudioPlayerTest : public testing::Test {
protected:
    // Runs before each test, so every player a test creates starts after the backend was prepared.
    void SetUp() override { prepareAudioBackend(); }

    // Loads through `load` and waits for the outcome; empty when it loaded.
    static std::optional<std::string> loadAndWait(QCoro::Task<void> load) {
        test::TaskProbe<void> probe(std::move(load));
        // An EXPECT and not an ASSERT: a load that never ends is recorded, and the caller's own
        // checks still run.
        EXPECT_TRUE(waitFor([&] { return probe.done(); }));
        // Callers get the text as the task reported it, for example "Exception: Audio player
        // unavailable", and compare it whole or by its prefix.
        return probe.failed() ? std::optional(probe.errorText()) : std::nullopt;
    }

    test::TempDir m_dir;
};

TEST_F(MpvAudioPlayerTest, PlaysMp3FromMemoryAndFromAFileToTheEnd) {
    const std::filesystem::path file = m_dir.path() / "silence.mp3";
    writeBytes(file, test::silentMp3());
    // A new player for each pass, so nothing from the memory pass carries into the file pass.
    for (const bool fromMemory : {true, false}) {
        SCOPED_TRACE(fromMemory ? "memory" : "file");
        MpvAudioPlayer player("null");
        // startFailure is only printed when the player did not start, to name the cause.
        ASSERT_TRUE(player.available()) << player.startFailure().value_or("");
        StateLog log(player);
        const auto failure = loadAndWait(fromMemory ? player.loadSource(MemoryAudioSource(test::silentMp3()))
                                                    : player.loadFile(file.string()));
        ASSERT_FALSE(failure) << *failure;
        // A finished load leaves the player ready but not playing; playback waits for the explicit
        // play() below.
        EXPECT_EQ(player.state(), (AudioPlayerState{false, AudioProcessingState::ready}));
        player.play();
        // Exactly one completion, and the log must also have seen playing before it.
        ASSERT_TRUE(waitFor([&] { return log.count(AudioProcessingState::completed) == 1; }));
        EXPECT_TRUE(log.sawPlaying());
        EXPECT_EQ(player.state(), (AudioPlayerState{false, AudioProcessingState::completed}));
    }
}

TEST_F(MpvAudioPlayerTest, AStopMidPlayCompletesNothing) {
    MpvAudioPlayer player("null");
    StateLog log(player);
    // About ten seconds of silence: far longer than the test needs to stop.
    ASSERT_FALSE(loadAndWait(player.loadSource(MemoryAudioSource(test::silentMp3(400)))));
    player.play();
    // The stop is issued only once playback has really begun, so it lands mid-play and not during
    // start-up.
    ASSERT_TRUE(waitFor([&] { return player.state().playing; }));
    player.stop();
    // Stop takes effect at once: the state is idle right after the call, with no events processed.
    EXPECT_EQ(player.state(), (AudioPlayerState{false, AudioProcessingState::idle}));

    // A second entry played to its end: the first entry's end came before.
    ASSERT_FALSE(loadAndWait(player.loadSource(MemoryAudioSource(test::silentMp3()))));
    player.play();
    ASSERT_TRUE(waitFor([&] { return log.count(AudioProcessingState::completed) == 1; }));
    // One more event-loop turn lets a late completion of the stopped first entry arrive, so the
    // count below would catch it.
    QTest::qWait(0);
    EXPECT_EQ(log.count(AudioProcessingState::completed), 1);
}

TEST_F(MpvAudioPlayerTest, ALoadStoppedMidwayFailsAndNeverPlays) {
    MpvAudioPlayer player("null");
    StateLog log(player);
    // The stop comes before the load task could finish, so the load must fail, and the play()
    // after it has nothing loaded and never announces playing.
    test::TaskProbe<void> probe(player.loadSource(MemoryAudioSource(test::silentMp3())));
    player.stop();
    ASSERT_TRUE(waitFor([&] { return probe.done(); }));
    EXPECT_TRUE(probe.failed());
    player.play();
    EXPECT_FALSE(log.sawPlaying());
}

TEST_F(MpvAudioPlayerTest, BytesThatAreNotMp3FailAndOpenNothingElse) {
    MpvAudioPlayer player("null");
    // The text of an M3U playlist that names a local file, handed over as if it were audio bytes.
    const std::string playlist = "#EXTM3U\nfile:///etc/hostname\n";
    const auto failure =
        loadAndWait(player.loadSource(MemoryAudioSource(std::vector<std::uint8_t>(playlist.begin(), playlist.end()))));
    ASSERT_TRUE(failure);
    // rfind at position 0 is a prefix check: the failure text must start with "Exception: ".
    EXPECT_EQ(failure->rfind("Exception: ", 0), 0u) << *failure;
    // At most the one entry that was loaded; the file the playlist names never becomes a further
    // entry.
    EXPECT_LE(player.playlistCount(), 1);
    // A failed load leaves the player idle, not ready.
    EXPECT_EQ(player.state().processing, AudioProcessingState::idle);
}

TEST_F(MpvAudioPlayerTest, AMissingFileFailsToLoad) {
    MpvAudioPlayer player("null");
    // loadAndWait returns a text only on failure, so a filled optional means the load failed.
    EXPECT_TRUE(loadAndWait(player.loadFile((m_dir.path() / "missing.mp3").string())));
}

TEST_F(MpvAudioPlayerTest, AReleasedPlayerIsUnavailable) {
    MpvAudioPlayer player("null");
    // After release every load fails with this exact text.
    player.release();
    EXPECT_EQ(loadAndWait(player.loadFile("/x.mp3")), "Exception: Audio player unavailable");
}

// The speech button over the real player, the worker scripted: a playback
// from fresh bytes and one from the cached file both end idle.
TEST_F(MpvAudioPlayerTest, TheButtonPlaysToTheEndFromBytesAndFromTheCache) {
    const std::filesystem::path file = m_dir.path() / "cached.mp3";
    // The worker answers each request with this path, and with the bytes too only while `fresh` is
    // set: the first pass plays from memory, the second from the file.
    writeBytes(file, test::silentMp3());
    ScriptedBackendClient client;
    bool fresh = true;
    // The lambda reads `fresh` when it answers, so setting it before each press decides what that
    // press gets back.
    client.answerWith([&](const app::ToWorker& request) -> std::optional<Outcome> {
        app::TtsPlayResponse response;
        response.requestId = request.get<app::TtsPlayRequest>().requestId;
        response.success = true;
        response.filePath = file.string();
        if (fresh) {
            response.audioBytes = test::silentMp3();
        }
        return Outcome(app::FromWorker(response));
    });
    auto player = std::make_unique<MpvAudioPlayer>("null");
    // The log connects before the player moves into the controller, which owns it from then on.
    StateLog log(*player);
    TtsController controller(client, std::move(player));
    QWidget host;
    auto* button = new TtsPlayButton(&controller, QStringLiteral("Play audio"), {}, &host);
    button->setSource(QStringLiteral("Hallo"), QStringLiteral("deu"));
    host.show();
    for (const bool fromBytes : {true, false}) {
        SCOPED_TRACE(fromBytes ? "bytes" : "cache");
        fresh = fromBytes;
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return button->state() == TtsState::playing; }));
        // Waiting for playing first and then idle shows the button returns to idle only after the
        // player reached the end.
        ASSERT_TRUE(waitFor([&] { return button->state() == TtsState::idle; }));
        EXPECT_TRUE(log.sawPlaying());
    }
    // One completion for each of the two passes.
    EXPECT_EQ(log.count(AudioProcessingState::completed), 2);
}

// Restores the process's locale and its variables when a test changed them.
class LocaleGuard {
public:
    // setlocale with nullptr only queries the current name; it is copied because a later setlocale
    // call may overwrite the returned string.
    LocaleGuard() : m_saved(std::setlocale(LC_ALL, nullptr)) {
        // Records whether each variable was set at all, so the destructor unsets one that was
        // absent instead of setting it to an empty value.
        for (const char* name : {"LC_ALL", "LOCPATH"}) {
            const char* value = std::getenv(name);
            m_variables.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~LocaleGuard() {
        for (const auto& [name, value] : m_variables) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        // Runs after the variables are back, restoring the locale name saved at construction.
        std::setlocale(LC_ALL, m_saved.c_str());
    }

private:
    std::string m_saved;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_variables;
};

// Switches the process to de_DE.UTF-8 (built into `dir` by localedef), as
// QApplication does for a German user; false when it cannot be built.
bool switchToGerman(const std::filesystem::path& dir) {
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        return false;
    }
    // LOCPATH makes the C library look for locales in `dir`; LC_ALL overrides every other LC_
    // variable.
    setenv("LOCPATH", dir.c_str(), 1);
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    // setlocale("") adopts the locale from the environment; success also requires a comma as the
    // decimal point, the property these tests depend on.
    return std::setlocale(LC_ALL, "") != nullptr && std::string(std::localeconv()->decimal_point) == ",";
}

TEST(AudioBackendTest, TheStartPathGivesAWorkingPlayerUnderAGermanLocale) {
    test::TempDir dir;
    LocaleGuard guard;
    ASSERT_TRUE(switchToGerman(dir.path())) << "localedef de_DE.UTF-8 failed (package locales)";
    // Called after the switch to German, as the application would after QApplication set the
    // user's locale; the player must still start and load.
    prepareAudioBackend();
    auto player = makeAudioPlayer("null");
    // The cast shows makeAudioPlayer chose the mpv player.
    auto* mpv = dynamic_cast<MpvAudioPlayer*>(player.get());
    ASSERT_NE(mpv, nullptr);
    ASSERT_TRUE(mpv->available()) << mpv->startFailure().value_or("");
    test::TaskProbe<void> probe(player->loadSource(MemoryAudioSource(test::silentMp3())));
    ASSERT_TRUE(waitFor([&] { return probe.done(); }));
    EXPECT_FALSE(probe.failed());
}

// Without the C numeric locale mpv refuses to start: the application still
// starts, a warning names the cause, and a press shows the failure.
TEST(AudioBackendTest, AnUnavailablePlayerFailsLoadsAndTheButtonSaysSo) {
    test::TempDir dir;
    test::LogSink log;
    // Creates or fetches the logger named "main", whose warning the sink is checked for below.
    core::AppLogger::instance("main");
    std::unique_ptr<AudioPlayer> player;
    {
        // The guard's scope ends right after the player is made, so only its creation runs under
        // the German locale and the rest of the test under the restored one.
        LocaleGuard guard;
        ASSERT_TRUE(switchToGerman(dir.path())) << "localedef de_DE.UTF-8 failed (package locales)";
        player = makeAudioPlayer("null");
    }
    // A player object is still returned though mpv did not start; the cause is logged as a
    // warning.
    EXPECT_TRUE(log.contains("main", core::LogLevel::warning, "Audio player unavailable: mpv_create failed"));

    ScriptedBackendClient client;
    client.answerWith([](const app::ToWorker& request) -> std::optional<Outcome> {
        app::TtsPlayResponse response;
        response.requestId = request.get<app::TtsPlayRequest>().requestId;
        response.success = true;
        // Only a path and no bytes, so playback needs a file load, which the unavailable player
        // fails.
        response.filePath = "/cache/a.mp3";
        return Outcome(app::FromWorker(response));
    });
    TtsController controller(client, std::move(player));
    QWidget host;
    auto* button = new TtsPlayButton(&controller, QStringLiteral("Play audio"), {}, &host);
    button->setSource(QStringLiteral("Hallo"), QStringLiteral("deu"));
    host.show();
    QTest::mouseClick(button, Qt::LeftButton);
    // Lets the answer and the failed load arrive before the state is read.
    test::settle();
    EXPECT_EQ(button->state(), TtsState::error);
    // The player's failure text reaches the button unchanged.
    EXPECT_EQ(button->errorText(), QStringLiteral("Exception: Audio player unavailable"));
}

}  // namespace
}  // namespace mivor::ui
