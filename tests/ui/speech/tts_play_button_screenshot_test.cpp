// The speech button's four states side by side (idle, loading, playing,
// error), in both themes, for looking at by eye. Written only when
// MIVOR_SCREENSHOT_DIR names a folder (the Xvfb run sets it).

#include "ui/speech/tts_play_button.h"

#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_theme.h"
#include "ui/speech/tts_controller.h"

#include "../common/scripted_backend_client.h"
#include "../support/fake_audio_player.h"
#include "../support/screenshots.h"
#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <cstdlib>
#include <memory>
#include <optional>

namespace mivor::ui {
namespace {

using test::ScriptedBackendClient;
using test::Outcome;

TEST(TtsPlayButtonScreenshotTest, TheFourStatesInBothThemes) {
    const std::optional<QString> folder = test::screenshotFolder();
    if (!folder) {
        GTEST_SKIP() << test::kNoScreenshotFolder;
    }
    // The loop changes the global theme and palette; the restorer puts back what was set before
    // the test.
    const test::ThemeRestorer restorer;

    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        // Both the theme mode and the application palette are set, so widgets styled from either
        // follow the mode.
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        ScriptedBackendClient client;
        // Loading: held. Playing: a cached file. Error: the service's text.
        client.answerWith([](const app::ToWorker& request) -> std::optional<Outcome> {
            const auto& speech = request.get<app::TtsPlayRequest>();
            app::TtsPlayResponse response;
            response.requestId = speech.requestId;
            // No answer at all keeps the request open, so the "loading" button stays loading for
            // the picture.
            if (speech.text == "loading") {
                return std::nullopt;
            }
            // Only "playing" succeeds; "error" fails with the service's text, and "idle" is never
            // pressed.
            response.success = speech.text == "playing";
            if (response.success) {
                response.filePath = "/cache/a.mp3";
            } else {
                response.error = "Exception: TTS quota exceeded";
            }
            return Outcome(app::FromWorker(response));
        });
        // One controller each, so that no press ends another button's state.
        std::vector<std::unique_ptr<TtsController>> controllers;
        QWidget window;
        window.setAutoFillBackground(true);
        window.setWindowTitle(QStringLiteral("Speech button states"));
        auto* row = new QHBoxLayout(&window);
        std::vector<TtsPlayButton*> buttons;
        for (const char* state : {"idle", "loading", "playing", "error"}) {
            auto* cell = new QVBoxLayout;
            // Each controller gets its own fake player, so no real audio is needed and no playback
            // is shared.
            controllers.push_back(std::make_unique<TtsController>(client, std::make_unique<test::FakeAudioPlayer>()));
            // Created without a parent; the window takes them over once their cell joins the row
            // layout set on it.
            auto* button = new TtsPlayButton(controllers.back().get(), QStringLiteral("Play audio"));
            button->setSource(QString::fromUtf8(state), QStringLiteral("deu"));
            cell->addWidget(button, 0, Qt::AlignHCenter);
            cell->addWidget(new QLabel(QString::fromUtf8(state)), 0, Qt::AlignHCenter);
            row->addLayout(cell);
            buttons.push_back(button);
        }
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The idle button stays unpressed; the other three are pressed before a single settle.
        for (TtsPlayButton* button : {buttons[1], buttons[2], buttons[3]}) {
            QTest::mouseClick(button, Qt::LeftButton);
        }
        // Delivers the scripted answers, so every state is reached before the checks and the grab.
        test::settle();
        // ASSERT, so a picture with a wrong state is never saved.
        ASSERT_EQ(buttons[1]->state(), TtsState::loading);
        ASSERT_EQ(buttons[2]->state(), TtsState::playing);
        ASSERT_EQ(buttons[3]->state(), TtsState::error);
        // One file per theme, named tts_button_states_light.png or tts_button_states_dark.png in
        // the folder.
        const QString name = QStringLiteral("%1/tts_button_states_%2.png")
                                 .arg(*folder)
                                 .arg(mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light"));
        EXPECT_TRUE(window.grab().save(name));
    }
}

}  // namespace
}  // namespace mivor::ui
