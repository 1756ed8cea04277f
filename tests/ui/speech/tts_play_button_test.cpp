// The speech button and its controller over a scripted worker client and a
// fake player: which button a result still counts for, the four states and
// their texts, and how playback ends.

#include "ui/speech/tts_play_button.h"

#include "ui/speech/tts_controller.h"

#include "../common/manual_ui_timers.h"
#include "../common/scripted_backend_client.h"
#include "../support/fake_audio_player.h"
#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QTest>
#include <QTextDocument>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;
using test::ScriptedBackendClient;
using test::Outcome;

// Copies the request's own id into the answer so the client matches it to that request; without
// bytes the answer points playback at filePath alone.
app::FromWorker ttsAnswer(const app::ToWorker& request, bool success, std::optional<std::string> error,
                          std::optional<std::string> filePath,
                          std::optional<std::vector<std::uint8_t>> bytes = std::nullopt) {
    app::TtsPlayResponse response;
    response.requestId = request.get<app::TtsPlayRequest>().requestId;
    response.success = success;
    response.error = std::move(error);
    response.filePath = std::move(filePath);
    response.audioBytes = std::move(bytes);
    return response;
}

// What a tooltip reads as plain text.
std::string tooltipText(const QWidget& widget) {
    // Parsing the tooltip as HTML and reading plain text compares what is shown: an error such as
    // "<b>Quota</b> & more" only matches when the button shows it as literal text, not as markup.
    QTextDocument document;
    document.setHtml(widget.toolTip());
    return document.toPlainText().toStdString();
}

// Two speech buttons in one row over one controller. By default the worker
// answers every speech request with a cached file.
class TtsPlayButtonTest : public testing::Test {
protected:
    TtsPlayButtonTest() {
        // The raw pointer is kept before the controller takes ownership; the controller keeps the
        // player alive for the fixture's lifetime.
        auto player = std::make_unique<test::FakeAudioPlayer>();
        m_player = player.get();
        m_controller = std::make_unique<TtsController>(m_client, std::move(player));
        // Held requests get no answer; otherwise the test's m_answer decides, and without one
        // every request succeeds with "/cache/a.mp3".
        m_client.answerWith([this](const app::ToWorker& request) -> std::optional<Outcome> {
            if (m_holdRequests) {
                return std::nullopt;
            }
            return m_answer ? m_answer(request) : Outcome(ttsAnswer(request, true, std::nullopt, "/cache/a.mp3"));
        });
        // The layout on m_host makes both buttons its children, so the host deletes them.
        auto* row = new QHBoxLayout(&m_host);
        m_a = new TtsPlayButton(m_controller.get(), QStringLiteral("Play audio"));
        m_b = new TtsPlayButton(m_controller.get(), QStringLiteral("Play audio"));
        row->addWidget(m_a);
        row->addWidget(m_b);
        m_a->setSource(QStringLiteral("Hallo"), QStringLiteral("deu"));
        m_b->setSource(QStringLiteral("Tschüss"), QStringLiteral("deu"));
        m_host.show();
    }

    // The speech requests sent so far.
    std::vector<ScriptedBackendClient::Sent> requests() const {
        // Keeps only speech requests from the client's log, copied, so later sends do not change
        // what a test holds.
        std::vector<ScriptedBackendClient::Sent> found;
        for (const auto& sent : m_client.sent) {
            if (sent.message.holds<app::TtsPlayRequest>()) {
                found.push_back(sent);
            }
        }
        return found;
    }

    static void press(TtsPlayButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    static void settle() { test::settle(); }

    // Presses `button`, lets the answer land, and expects it playing.
    void playTo(TtsPlayButton* button) {
        press(button);
        settle();
        // A failed ASSERT here only leaves this helper; the calling test continues.
        ASSERT_EQ(button->state(), TtsState::playing);
    }

    // Declared before m_client so the timers are built first and outlive it; client time-outs fire
    // only when the test advances them.
    test::ManualUiTimers m_timers;
    ScriptedBackendClient m_client{&m_timers};
    // Not owning; the controller owns the player.
    test::FakeAudioPlayer* m_player = nullptr;
    std::unique_ptr<TtsController> m_controller;
    bool m_holdRequests = false;
    std::function<Outcome(const app::ToWorker&)> m_answer;
    QWidget m_host;
    TtsPlayButton* m_a = nullptr;
    TtsPlayButton* m_b = nullptr;
};

TEST_F(TtsPlayButtonTest, ShowsOnlyForTextInOneOfTheSupportedLanguages) {
    struct Case {
        const char* text;
        const char* language;
        bool shown;
    };
    // Codes match exactly and by case: "ger" and "DEU" hide the button, as do an empty text or an
    // empty language.
    for (const Case& row : {Case{"Hallo", "deu", true}, Case{"Hallo", "ger", false}, Case{"Hallo", "", false},
                            Case{"", "deu", false}, Case{"Hola", "spa", true}, Case{"Hallo", "DEU", false}}) {
        SCOPED_TRACE(std::string(row.text) + "/" + row.language);
        m_a->setSource(QString::fromUtf8(row.text), QString::fromUtf8(row.language));
        m_host.adjustSize();
        settle();
        EXPECT_EQ(m_a->isVisible(), row.shown);
        if (!row.shown) {
            // A hidden button asks for no width, so it takes no room in the row.
            EXPECT_EQ(m_a->sizeHint().width(), 0);
            // The width counts only while visible, so the product is zero whenever the button is
            // hidden.
            EXPECT_EQ(m_a->width() * static_cast<int>(m_a->isVisible()), 0);
        } else {
            EXPECT_EQ(m_a->toolTip(), QStringLiteral("Play audio"));
        }
    }
}

TEST_F(TtsPlayButtonTest, TheThirtySevenCodesAreSupportedAndNothingElse) {
    // Exactly these 37 codes; the second loop checks near misses such as two-letter codes, a
    // trailing space and an empty code.
    const std::vector<std::string> codes = {"ara", "ben", "cmn", "dan", "deu", "ell", "eng", "fin", "fra", "guj",
                                            "hin", "hun", "hye", "ind", "ita", "jpn", "kan", "kor", "mal", "mar",
                                            "msa", "nld", "nor", "pan", "pol", "por", "ron", "rus", "slk", "spa",
                                            "swe", "tam", "tel", "tha", "tur", "ukr", "vie"};
    for (const std::string& code : codes) {
        EXPECT_TRUE(TtsPlayButton::isSupportedLanguage(code)) << code;
    }
    for (const char* other : {"de", "zho", "eng ", "", "ger", "heb"}) {
        EXPECT_FALSE(TtsPlayButton::isSupportedLanguage(other)) << other;
    }
}

TEST_F(TtsPlayButtonTest, APressAsksTheWorkerWithinSixtySecondsAndPlaysTheFile) {
    press(m_a);
    // Loading is set at once on the press, before any answer, and the tooltip stays empty while
    // loading.
    EXPECT_EQ(m_a->state(), TtsState::loading);
    EXPECT_TRUE(m_a->toolTip().isEmpty());
    settle();

    ASSERT_EQ(requests().size(), 1u);
    const auto& request = requests()[0].message.get<app::TtsPlayRequest>();
    EXPECT_EQ(request.text, "Hallo");
    EXPECT_EQ(request.languageCode, "deu");
    // The request carries the default worker time-out, while the client itself waits 60000 ms for
    // the answer.
    EXPECT_EQ(request.timeoutMs, app::kDefaultTimeoutMs);
    EXPECT_EQ(requests()[0].limit, 60000ms);
    EXPECT_EQ(m_a->state(), TtsState::playing);
    ASSERT_EQ(m_player->loads.size(), 1u);
    EXPECT_EQ(m_player->loads[0].path, "/cache/a.mp3");
    EXPECT_EQ(m_player->plays, 1);
}

TEST_F(TtsPlayButtonTest, FreshBytesPlayFromMemory) {
    m_answer = [](const app::ToWorker& request) {
        // Bytes in the answer win over the path: the player loads the bytes and no path.
        return Outcome(ttsAnswer(request, true, std::nullopt, "/cache/a.mp3", std::vector<std::uint8_t>{1, 2, 3}));
    };
    playTo(m_a);
    ASSERT_EQ(m_player->loads.size(), 1u);
    EXPECT_TRUE(m_player->loads[0].path.empty());
    EXPECT_EQ(m_player->loads[0].bytes, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(TtsPlayButtonTest, ASecondPressWhileTheFirstLoadsWinsAndTheFirstAnswerIsDropped) {
    // Both requests stay unanswered, so the test chooses when each answer arrives.
    m_holdRequests = true;
    press(m_a);
    press(m_b);
    // The remote stops arrive a turn later.
    settle();
    // B's press stopped A's request; A is idle and B still loading.
    EXPECT_EQ(m_a->state(), TtsState::idle);
    EXPECT_EQ(m_b->state(), TtsState::loading);

    const auto sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    // The first answer arrives late and successful, yet loads nothing: only the latest press
    // counts.
    ASSERT_TRUE(m_client.release(sent[0].requestId,
                                 Outcome(ttsAnswer(sent[0].message, true, std::nullopt, "/cache/a.mp3"))));
    settle();
    EXPECT_EQ(m_a->state(), TtsState::idle);
    EXPECT_EQ(m_b->state(), TtsState::loading);
    EXPECT_TRUE(m_player->loads.empty());

    ASSERT_TRUE(m_client.release(sent[1].requestId,
                                 Outcome(ttsAnswer(sent[1].message, true, std::nullopt, "/cache/b.mp3"))));
    settle();
    EXPECT_EQ(m_b->state(), TtsState::playing);
    ASSERT_EQ(m_player->loads.size(), 1u);
    EXPECT_EQ(m_player->loads[0].path, "/cache/b.mp3");
}

TEST_F(TtsPlayButtonTest, AButtonAloneStaysLoadingPastItsOwnRemoteStop) {
    m_holdRequests = true;
    press(m_a);
    settle();
    // With no other press nothing stops A's request, so it keeps loading and the controller still
    // holds a play token.
    EXPECT_EQ(m_a->state(), TtsState::loading);
    EXPECT_NE(m_controller->playToken(), nullptr);
}

TEST_F(TtsPlayButtonTest, FailuresShowTheErrorStateWithTheirText) {
    struct Case {
        const char* name;
        std::function<Outcome(const app::ToWorker&)> answer;
        std::optional<std::string> loadFailure;
        std::function<std::string(const std::string& requestId)> expected;
    };
    const std::vector<Case> cases = {
        {"worker error",
         [](const app::ToWorker& request) { return Outcome(ttsAnswer(request, false, "E", std::nullopt)); },
         std::nullopt, [](const std::string&) { return std::string("E"); }},
        {"worker error without text",
         [](const app::ToWorker& request) { return Outcome(ttsAnswer(request, false, std::nullopt, std::nullopt)); },
         std::nullopt, [](const std::string&) { return std::string("Playback failed"); }},
        {"success without a file",
         [](const app::ToWorker& request) { return Outcome(ttsAnswer(request, true, std::nullopt, std::nullopt)); },
         std::nullopt, [](const std::string&) { return std::string("Playback failed"); }},
        {"client time-out", nullptr, std::nullopt,
         [](const std::string& id) {
             // The time-out text includes the request's id, so it is built per request.
             return "TimeoutException after 0:01:00.000000: Request " + id + " timed out after 60s";
         }},
        {"load failure",
         [](const app::ToWorker& request) { return Outcome(ttsAnswer(request, true, std::nullopt, "/x.mp3")); },
         "boom", [](const std::string&) { return std::string("Exception: boom"); }},
        {"rich-looking text",
         [](const app::ToWorker& request) {
             return Outcome(ttsAnswer(request, false, "<b>Quota</b> & more", std::nullopt));
         },
         std::nullopt, [](const std::string&) { return std::string("<b>Quota</b> & more"); }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // A case without an answer is held, so only the client's time-out can end it.
        m_holdRequests = row.answer == nullptr;
        m_answer = row.answer;
        m_player->failLoadsWith = row.loadFailure;
        // Clearing the log keeps requests() to this case's one request.
        m_client.sent.clear();
        // A new text for each case, so every press sends a fresh request.
        m_a->setSource(QStringLiteral("Hallo ") + QString::fromUtf8(row.name), QStringLiteral("deu"));
        press(m_a);
        settle();
        if (m_holdRequests) {
            EXPECT_EQ(m_a->state(), TtsState::loading);
            // Advancing the manual timers by the full limit fires the client time-out without real
            // waiting.
            m_timers.advance(60000ms);
            settle();
        }
        ASSERT_EQ(requests().size(), 1u);
        const std::string expected = row.expected(requests()[0].requestId);
        EXPECT_EQ(m_a->state(), TtsState::error);
        EXPECT_EQ(m_a->errorText(), QString::fromStdString(expected));
        EXPECT_EQ(tooltipText(*m_a), expected);
        // The button stays enabled in the error state, so a press can try again.
        EXPECT_TRUE(m_a->isEnabled());
    }
}

TEST_F(TtsPlayButtonTest, APressInTheErrorStateSendsANewRequest) {
    m_answer = [](const app::ToWorker& request) { return Outcome(ttsAnswer(request, false, "E", std::nullopt)); };
    press(m_a);
    settle();
    ASSERT_EQ(m_a->state(), TtsState::error);
    // The next request gets the default successful answer.
    m_answer = nullptr;
    press(m_a);
    settle();
    EXPECT_EQ(requests().size(), 2u);
    EXPECT_EQ(m_a->state(), TtsState::playing);
    // A success clears the earlier error text.
    EXPECT_FALSE(m_a->errorText().has_value());
}

// A keyboard user presses the focused speaker: it keeps the focus while it
// loads and after it failed, and a press while it loads asks nothing more,
// so the next key lands on it again and not on the control after it.
TEST_F(TtsPlayButtonTest, AKeyPressKeepsTheFocusThroughLoadingAndTheError) {
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        SCOPED_TRACE(key == Qt::Key_Space ? "Space" : "Return");
        m_holdRequests = true;
        // Each key starts from an empty request log and a focused button.
        m_client.sent.clear();
        m_host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_host, test::kUiWaitMs));
        m_a->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(m_a->hasFocus());
        QTest::keyClick(m_a, key);
        settle();
        ASSERT_EQ(m_a->state(), TtsState::loading);
        EXPECT_TRUE(m_a->hasFocus());
        // A second key while loading sends no new request and keeps loading.
        QTest::keyClick(m_a, key);
        settle();
        ASSERT_EQ(requests().size(), 1u);
        EXPECT_EQ(m_a->state(), TtsState::loading);
        ASSERT_TRUE(m_client.release(requests()[0].requestId,
                                     Outcome(ttsAnswer(requests()[0].message, false, "E", std::nullopt))));
        settle();
        EXPECT_EQ(m_a->state(), TtsState::error);
        EXPECT_TRUE(m_a->hasFocus());
    }
}

TEST_F(TtsPlayButtonTest, StopReturnsToIdleAndSilencesThePlayer) {
    playTo(m_a);
    const int stopsBefore = m_player->stops;
    // Pressing a playing button stops the player and clears the controller's play token at once;
    // the idle state and its tooltip appear after settle.
    press(m_a);
    EXPECT_EQ(m_player->stops, stopsBefore + 1);
    EXPECT_EQ(m_controller->playToken(), nullptr);
    settle();
    EXPECT_EQ(m_a->state(), TtsState::idle);
    EXPECT_EQ(m_a->toolTip(), QStringLiteral("Play audio"));
}

TEST_F(TtsPlayButtonTest, PlaybackToTheEndReturnsToIdle) {
    playTo(m_a);
    // The fake reports the end; the token is cleared right away, the button's state after settle.
    m_player->complete();
    EXPECT_EQ(m_controller->playToken(), nullptr);
    settle();
    EXPECT_EQ(m_a->state(), TtsState::idle);
}

TEST_F(TtsPlayButtonTest, ACompletionBeforeTheEntrySoundedIsIgnored) {
    // The fake no longer announces playing on play(), so the entry has not yet sounded.
    m_player->announceOnPlay = false;
    playTo(m_a);
    // A completion before any playing announcement is ignored, so the token stays and the button
    // keeps playing.
    m_player->complete();
    settle();
    EXPECT_NE(m_controller->playToken(), nullptr);
    EXPECT_EQ(m_a->state(), TtsState::playing);

    // Once playing is announced, the next completion counts and ends playback.
    m_player->announce({true, AudioProcessingState::ready});
    m_player->complete();
    settle();
    EXPECT_EQ(m_controller->playToken(), nullptr);
    EXPECT_EQ(m_a->state(), TtsState::idle);
}

TEST_F(TtsPlayButtonTest, ATextChangeWhilePlayingStopsAndGoesIdle) {
    playTo(m_a);
    const int stopsBefore = m_player->stops;
    // A new text on a playing button stops the player and goes idle at once.
    m_a->setSource(QStringLiteral("Neu"), QStringLiteral("deu"));
    EXPECT_EQ(m_a->state(), TtsState::idle);
    EXPECT_EQ(m_player->stops, stopsBefore + 1);
    settle();
    EXPECT_EQ(m_a->state(), TtsState::idle);
}

TEST_F(TtsPlayButtonTest, ATextChangeWhileLoadingDropsTheLateAnswer) {
    m_holdRequests = true;
    press(m_a);
    settle();
    // A new language alone counts as a new source: idle at once, and the later answer loads
    // nothing.
    m_a->setSource(QStringLiteral("Hallo"), QStringLiteral("nld"));
    EXPECT_EQ(m_a->state(), TtsState::idle);
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_TRUE(m_client.release(sent[0].requestId,
                                 Outcome(ttsAnswer(sent[0].message, true, std::nullopt, "/cache/a.mp3"))));
    settle();
    EXPECT_EQ(m_a->state(), TtsState::idle);
    EXPECT_TRUE(m_player->loads.empty());
}

TEST_F(TtsPlayButtonTest, AnotherButtonsPlayReturnsAPlayingButtonToIdle) {
    playTo(m_a);
    // One controller serves both buttons, so B's playback ends A's playing state.
    playTo(m_b);
    EXPECT_EQ(m_a->state(), TtsState::idle);
    EXPECT_EQ(m_b->state(), TtsState::playing);
}

TEST_F(TtsPlayButtonTest, AButtonsEndLeavesItsPlaybackGoing) {
    playTo(m_a);
    // Deleting the button does not stop the playback it started; the token remains until the
    // player completes.
    delete m_a;
    // A deleted child leaves its Qt parent, so m_host will not delete it again; the null keeps
    // later code off the dangling pointer.
    m_a = nullptr;
    settle();
    EXPECT_NE(m_controller->playToken(), nullptr);
    m_player->complete();
    EXPECT_EQ(m_controller->playToken(), nullptr);
}

TEST_F(TtsPlayButtonTest, DisposeReleasesThePlayerAndEndsRemoteStops) {
    // The default answer applies, so m_a is playing before dispose.
    press(m_a);
    settle();
    // Dispose releases the player; the stop after it no longer reaches the button.
    m_controller->dispose();
    EXPECT_TRUE(m_player->released);
    m_controller->stop();
    settle();
    // No remote stop reaches the button any more.
    EXPECT_EQ(m_a->state(), TtsState::playing);
}

}  // namespace
}  // namespace mivor::ui
