// The order of the snack-bar host's bars, on virtual time: a failure is
// never queued behind information, a repeated information text waits once,
// an error that shows or waits is not queued again, and every bar that shows
// stays for the full display time.

#include "ui/foundation/snack_bar_host.h"

#include "ui/common/manual_ui_timers.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <chrono>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;

// One bar asked for, `after` the one before it.
struct BarAsk {
    std::chrono::milliseconds after;
    SnackBarKind kind;
    std::string text;
};

BarAsk askInfo(const std::string& text, std::chrono::milliseconds after = 0ms) {
    return {after, SnackBarKind::info, text};
}
BarAsk askError(const std::string& text, std::chrono::milliseconds after = 0ms) {
    return {after, SnackBarKind::error, text};
}

struct BarOrderRow {
    const char* name;
    std::vector<BarAsk> asks;
    // The bars shown from the last ask on, as "kind: text".
    std::vector<std::string> shown;
    friend void PrintTo(const BarOrderRow& row, std::ostream* os) { *os << row.name; }
};

class SnackBarOrderTest : public testing::TestWithParam<BarOrderRow> {
protected:
    SnackBarOrderTest() {
        m_window.resize(500, 400);
        m_window.show();
    }

    // The bars shown from now until the strip hides, each checked to stay
    // for the full display time from now or from the end of the one before.
    std::vector<std::string> barsUntilHidden() {
        std::vector<std::string> bars;
        while (!m_host->currentText().isEmpty() && bars.size() < 40) {
            const QString text = m_host->currentText();
            const SnackBarKind kind = m_host->currentKind();
            bars.push_back((kind == SnackBarKind::error ? "error: " : "info: ") + text.toStdString());
            m_timers.advance(kSnackBarDisplayTime - 1ms);
            EXPECT_EQ(m_host->currentText(), text) << "left before its time";
            EXPECT_EQ(m_host->currentKind(), kind);
            m_timers.advance(1ms);
        }
        EXPECT_FALSE(m_host->isVisible());
        return bars;
    }

    test::ManualUiTimers m_timers;
    QWidget m_window;
    SnackBarHost* m_host = new SnackBarHost(&m_window, &m_timers);
};

TEST_P(SnackBarOrderTest, ShowsErrorsFirstAndEachRepeatedHintOnce) {
    const BarOrderRow& row = GetParam();
    for (const BarAsk& ask : row.asks) {
        m_timers.advance(ask.after);
        m_host->showMessage(ask.text, ask.kind);
    }
    EXPECT_EQ(barsUntilHidden(), row.shown);
}

const std::string kBarHint = "Log in to keep your data safe and synced across devices.";

INSTANTIATE_TEST_SUITE_P(
    Asks, SnackBarOrderTest,
    testing::Values(
        // Grades while logged out, then a failed one.
        BarOrderRow{"AnErrorReplacesTheShownHintAtOnceAndTheHintComesBackAfterIt",
                 {askInfo("hint 1"), askInfo("hint 2"), askInfo("hint 3"), askInfo("hint 4"), askInfo("hint 5"),
                  askError("Failed to record answer: database is locked", 1500ms)},
                 {"error: Failed to record answer: database is locked", "info: hint 1", "info: hint 2",
                  "info: hint 3", "info: hint 4", "info: hint 5"}},
        BarOrderRow{"TheSameHintFourteenTimesWhileShownWaitsOnce",
                 {askInfo(kBarHint), askInfo(kBarHint), askInfo(kBarHint), askInfo(kBarHint), askInfo(kBarHint), askInfo(kBarHint), askInfo(kBarHint),
                  askInfo(kBarHint), askInfo(kBarHint), askInfo(kBarHint), askInfo(kBarHint), askInfo(kBarHint), askInfo(kBarHint), askInfo(kBarHint),
                  askInfo(kBarHint)},
                 {"info: " + kBarHint, "info: " + kBarHint}},
        BarOrderRow{"ErrorsKeepTheirOrderBeforeTheInformation",
                 {askInfo("hint"), askInfo("saved"), askError("first", 500ms), askError("second"), askInfo("later"),
                  askError("third")},
                 {"error: first", "error: second", "error: third", "info: hint", "info: saved", "info: later"}},
        BarOrderRow{"AnErrorWhileAnErrorShowsWaitsBeforeTheInformation",
                 {askError("first"), askInfo("hint"), askError("second")},
                 {"error: first", "error: second", "info: hint"}},
        // The synchronisation's failure at every attempt, the user's own
        // failure among them: one bar each, in the order first asked.
        BarOrderRow{"AnErrorThatShowsOrWaitsAddsNoBar",
                 {askError("sync failed"), askError("sync failed"), askError("Failed to record answer"),
                  askError("sync failed"), askInfo(kBarHint), askError("Failed to record answer"),
                  askError("sync failed")},
                 {"error: sync failed", "error: Failed to record answer", "info: " + kBarHint}},
        BarOrderRow{"TwoDifferentErrorsBothShow",
                 {askError("disk full"), askError("database is locked")},
                 {"error: disk full", "error: database is locked"}},
        // Only an error shown or waiting is a repeat, not one that has shown.
        BarOrderRow{"AnErrorAskedAgainAfterItShowedShowsAgain",
                 {askError("disk full"), askError("disk full", kSnackBarDisplayTime)},
                 {"error: disk full"}},
        // The replaced hint already waits: it shows once, in its waiting place.
        BarOrderRow{"AReplacedHintThatAlreadyWaitsShowsOnce",
                 {askInfo(kBarHint), askInfo("saved"), askInfo(kBarHint), askError("failed", 1s)},
                 {"error: failed", "info: saved", "info: " + kBarHint}},
        // Only a waiting text is dropped, not one that has shown.
        BarOrderRow{"AHintAskedForAgainAfterItShowedShowsAgain",
                 {askInfo(kBarHint), askInfo(kBarHint, kSnackBarDisplayTime)},
                 {"info: " + kBarHint}}),
    [](const testing::TestParamInfo<BarOrderRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui
