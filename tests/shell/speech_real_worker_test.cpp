// Speech end to end: the real worker behind the worker client fetches the
// audio from the fake service (its /v1/tts answers a silent MP3), caches it,
// and the real player (null audio output) plays it: first from the fresh
// bytes, then from the cached file; both playbacks end idle.

#include "core/clock.h"
#include "database/database_connection.h"
#include "database/mivor_database.h"
#include "database/rows/setting_key.h"
#include "database/settings_dao.h"
#include "shell/real_worker_app.h"
#include "support/fake_service/fake_service.h"
#include "support/temp_dir.h"
#include "ui/app/mivor_app.h"
#include "ui/app/mivor_paths.h"
#include "ui/app/shell_fakes.h"
#include "ui/repeat/repeat_screen_store.h"
#include "ui/speech/audio_backend.h"
#include "ui/speech/mpv_audio_player_io.h"
#include "ui/speech/tts_controller.h"
#include "ui/speech/tts_play_button.h"
#include "ui/support/settle.h"
#include "ui/support/silent_mp3.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

// The protocol-buffers binary form of a TtsResponse carrying `audio`: field
// 1 (tag 0x0A), its length as a base-128 varint, the bytes.
std::string ttsResponseBody(const std::vector<std::uint8_t>& audio) {
    // Tag 0x0A is field 1 with the length-delimited wire type; for 300 audio bytes the loop writes
    // 0xAC (low seven bits 0x2C plus the continuation bit, since 300 >> 7 = 2 is left), then 0x02,
    // then the 300 bytes.
    std::string body(1, '\x0A');
    std::uint64_t length = audio.size();
    // A do-while, so an empty `audio` still gets its single length byte 0x00.
    do {
        auto byte = static_cast<unsigned char>(length & 0x7F);
        length >>= 7;
        // The high bit is set on every length byte but the last, which tells the reader that more
        // bytes follow.
        body.push_back(static_cast<char>(length != 0 ? byte | 0x80 : byte));
    } while (length != 0);
    return body + std::string(audio.begin(), audio.end());
}

// The real player, noting where each load came from.
class SourceNotingPlayer final : public AudioPlayer {
public:
    // The inner player's state changes are passed on as this player's own, so whoever watches this
    // wrapper sees playing and idle.
    SourceNotingPlayer() {
        connect(&m_player, &AudioPlayer::stateChanged, this, &AudioPlayer::stateChanged);
    }

    // One entry per load, in call order: "bytes" for a load from memory, "file" for a load from a
    // path.
    std::vector<std::string> sources;

    void stop() override { m_player.stop(); }
    QCoro::Task<void> loadFile(std::string path) override {
        // Noted before the inner player loads, so a load is recorded even if it later fails.
        sources.push_back("file");
        return m_player.loadFile(std::move(path));
    }
    QCoro::Task<void> loadSource(MemoryAudioSource source) override {
        sources.push_back("bytes");
        return m_player.loadSource(std::move(source));
    }
    void play() override { m_player.play(); }
    void release() override { m_player.release(); }
    AudioPlayerState state() const override { return m_player.state(); }

private:
    MpvAudioPlayer m_player{"null"};
};

TEST(SpeechRealWorkerTest, PlaysFreshAudioFromItsBytesAndThenFromTheCache) {
    prepareAudioBackend();
    test::TempDir dir;
    test::FakeService service(core::systemClock());
    test::EndpointFault silence;
    // Every /v1/tts request gets a 200 whose body is the encoded silent MP3.
    silence.response = test::FakeResponse{200, ttsResponseBody(test::silentMp3()), "application/octet-stream", {}};
    service.addFault(test::Endpoint::Tts, silence);
    const std::string documents = getMivorDocumentsPath(dir.path());
    {
        // The block closes this connection before the application opens the same database, which
        // then reads the fake service's base URL from it.
        db::MivorDatabase database(db::openMivorDatabaseConnection(getMivorDatabasePath(documents, "mivor")));
        database.settingsDao().upsertSetting(db::SettingKey::apiBaseUrl, service.baseUrl());
    }
    // The store is reset here and again at the end, so no state is carried into or out of this
    // test.
    RepeatScreenStore::reset();
    auto store = std::make_shared<test::MemorySecretStore>();
    // Tokens from the fake service's own auth, so it accepts the application's requests without a
    // sign-in.
    const test::IssuedTokens tokens = service.auth().issueTokens();
    store->entries[QStringLiteral("mivor_access_token")] = QString::fromStdString(tokens.accessToken);
    store->entries[QStringLiteral("mivor_refresh_token")] = QString::fromStdString(tokens.refreshToken);

    // Set from inside the factory when the application builds its player; it is non-null only once
    // the application has started.
    SourceNotingPlayer* player = nullptr;
    test::RealWorkerApp app({.documents = documents,
                             .downloads = dir.path() / "downloads",
                             .temporary = dir.path() / "tmp",
                             .applicationSupport = dir.path() / "support",
                             .secrets = store,
                             .makeAudioPlayer = [&player] {
                                 auto made = std::make_unique<SourceNotingPlayer>();
                                 player = made.get();
                                 return made;
                             }});
    ASSERT_TRUE(app.started()) << app->initError().value_or("");
    ASSERT_NE(app->ttsController(), nullptr);
    ASSERT_NE(player, nullptr);

    QWidget host;
    // Owned by `host` through its parent, so it goes when `host` goes.
    auto* button = new TtsPlayButton(app->ttsController(), QStringLiteral("Play audio"), {}, &host);
    button->setSource(QStringLiteral("Guten Morgen"), QStringLiteral("deu"));
    host.show();
    // The first press fetches the audio and plays it from the fresh bytes; the second finds it
    // cached and plays from the file.
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->state() != TtsState::loading; }, test::kUiWaitMs));
        // After loading the button must be playing; on an error its text is printed.
        ASSERT_EQ(button->state(), TtsState::playing) << button->errorText().value_or("").toStdString();
        // Waiting for idle makes each press start from a finished playback.
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->state() == TtsState::idle; }, test::kUiWaitMs));
    }
    EXPECT_EQ(player->sources, (std::vector<std::string>{"bytes", "file"}));
    // A single TTS request proves the second playback came from the cache, not from the service.
    EXPECT_EQ(service.requestCount(test::Endpoint::Tts), 1);

    // `close` reports whether the application shut down, and the test fails if it did not.
    ASSERT_TRUE(app.close());
    RepeatScreenStore::reset();
}

}  // namespace
}  // namespace mivor::ui
