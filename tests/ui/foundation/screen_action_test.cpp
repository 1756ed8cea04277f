// The screen-action helpers: an action awaits a controller call through
// attempt(), holds the busy flag in a BusyScope and checks a StillOn after
// the wait. The controller call waits on a gate the test opens, so each row
// decides what the call yields and what happens to the screen meanwhile.

#include "ui/foundation/screen_action.h"

#include "core/errors.h"
#include "ui/app/shell_fakes.h"
#include "ui/common/one_shot.h"
#include "ui/support/settle.h"

#include <gtest/gtest.h>

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

// What an action saw, kept outside the screen so that it survives it.
struct Seen {
    bool ranAfterWait = false;
    bool stillOn = false;
    std::optional<int> value;
    std::optional<std::string> error;
    bool finished = false;
};

class FakeActionScreen : public QObject {
public:
    bool busy = false;
    std::string deck = "d1";
};

QCoro::Task<int> controllerCall(OneShot<int> gate) {
    const int value = co_await gate;
    co_return value;
}

// A screen action as screens write it.
QCoro::Task<void> action(FakeActionScreen* screen, OneShot<int> gate, bool throwInBody,
                         std::shared_ptr<Seen> seen) {
    // The scope is built before the first co_await, so the flag is already up when
    // startScreenAction returns, and it is cleared on every exit below: the early returns and the
    // throw alike.
    const BusyScope busy(ScreenLifetime(screen), screen->busy);
    // The deck is read now; after the wait, deck() is false once it has changed, as in the
    // deckChanged row, and alive() is false once the screen is deleted.
    const StillOn<std::string> deck(ScreenLifetime(screen), [screen] { return screen->deck; });
    // attempt() turns a failure in the call into a Result holding its text, such as "Exception:
    // worker down", instead of letting it throw here.
    auto calling = attempt(controllerCall(gate));
    const Result<int> result = co_await calling;
    // The screen was deleted during the wait, so nothing of it or of seen is touched, and the busy
    // scope leaves the flag alone.
    if (!deck.alive()) {
        co_return;
    }
    seen->ranAfterWait = true;
    // A changed deck does not stop the body: that row still expects the value 7.
    seen->stillOn = deck();
    if (!result) {
        seen->error = result.error();
        co_return;
    }
    // The throw comes after the wait with busy held; startScreenAction logs it under its label,
    // giving "Screen action failed: Exception: the body failed".
    if (throwInBody) {
        throw core::PlainException("the body failed");
    }
    seen->value = result.value();
    seen->finished = true;
}

// What the test does to the gate and the screen between the start and settle().
enum class Ending { value, failure, screenGone, deckChanged, bodyThrows };

struct ActionRow {
    const char* name;
    Ending ending;
    bool ranAfterWait;
    bool stillOn;
    std::optional<int> value;
    std::optional<std::string> error;
    // Logged on "main" by the start, or empty.
    std::string logged;
    // Makes gtest print a row by its name.
    friend void PrintTo(const ActionRow& row, std::ostream* os) { *os << row.name; }
};

class ScreenActionTest : public testing::TestWithParam<ActionRow> {
protected:
    ScreenActionTest() { core::AppLogger::instance("main"); }

    test::LogSink m_log;
};

TEST_P(ScreenActionTest, EndsAsTheRowSays) {
    const ActionRow& row = GetParam();
    // The test owns the screen so that the screenGone row can delete it mid-wait, while the action
    // keeps the raw pointer and learns of the deletion through ScreenLifetime.
    auto screen = std::make_unique<FakeActionScreen>();
    FakeActionScreen* watched = screen.get();
    OneShot<int> gate;
    auto seen = std::make_shared<Seen>();

    // The action runs up to its first suspension here, which is why busy can be checked on the
    // next line.
    startScreenAction(action(watched, gate, row.ending == Ending::bodyThrows, seen),
                      "Screen action failed");
    EXPECT_TRUE(watched->busy) << "set before the first wait";

    switch (row.ending) {
        case Ending::value:
        case Ending::bodyThrows:
            gate.complete(7);
            break;
        case Ending::failure:
            gate.fail(std::make_exception_ptr(core::PlainException("worker down")));
            break;
        case Ending::screenGone:
            // Deleted before the gate opens, so the action resumes with its screen gone.
            screen.reset();
            gate.complete(7);
            break;
        case Ending::deckChanged:
            watched->deck = "d2";
            gate.complete(7);
            break;
    }
    // Lets the resumed action run to its end before anything is checked.
    test::settle();

    EXPECT_EQ(seen->ranAfterWait, row.ranAfterWait);
    EXPECT_EQ(seen->stillOn, row.stillOn);
    EXPECT_EQ(seen->value, row.value);
    EXPECT_EQ(seen->error, row.error);
    // In the screenGone row there is no screen left to read the flag from.
    if (screen) {
        EXPECT_FALSE(screen->busy) << "cleared on every way out";
    }
    if (row.logged.empty()) {
        EXPECT_TRUE(m_log.records().empty() ||
                    !m_log.contains("main", core::LogLevel::warning, row.logged));
    } else {
        EXPECT_TRUE(m_log.contains("main", core::LogLevel::warning, row.logged));
    }
}

// Each row gives the name, the ending, then the expected ranAfterWait, stillOn, value, error and
// warning; the test is named after the row.
INSTANTIATE_TEST_SUITE_P(
    Endings, ScreenActionTest,
    testing::Values(
        ActionRow{"AValueReachesTheBody", Ending::value, true, true, 7, std::nullopt, ""},
        ActionRow{"AFailureGivesItsTextAndClearsBusy", Ending::failure, true, true, std::nullopt,
            "Exception: worker down", ""},
        ActionRow{"AScreenGoneMeanwhileRunsNothingFurther", Ending::screenGone, false, false,
            std::nullopt, std::nullopt, ""},
        ActionRow{"AnotherDeckIsSeenAfterTheWait", Ending::deckChanged, true, false, 7, std::nullopt, ""},
        ActionRow{"AThrowInTheBodyIsLoggedAndGoesNoFurther", Ending::bodyThrows, true, true, std::nullopt,
            std::nullopt, "Screen action failed: Exception: the body failed"}),
    [](const testing::TestParamInfo<ActionRow>& row) { return std::string(row.param.name); });

TEST(AttemptTest, YieldsTheValueOrTheTextOfAnyFailure) {
    OneShot<int> gate;
    std::optional<Result<int>> outcome;
    const auto run = [](OneShot<int> opened, std::optional<Result<int>>* out) -> QCoro::Task<void> {
        auto calling = attempt(controllerCall(opened));
        *out = co_await calling;
    };
    startScreenAction(run(gate, &outcome), "attempt");
    // An exception that is not a standard one, here an int, still becomes an error, with the text
    // "Unknown error".
    gate.fail(std::make_exception_ptr(42));
    test::settle();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(*outcome);
    EXPECT_EQ(outcome->error(), "Unknown error");
}

// --- Newest: which run's answer may still apply ------------------------------

// Three loads of one kind overtake each other; between them the screen may
// void every ticket (what the older loads would show is out of date).
TEST(NewestTest, OnlyTheLatestTicketIsCurrentAndAWatchLastsUntilTheNextRun) {
    Newest loads;
    // take() makes a new ticket current and outdates every earlier one.
    const Newest::Ticket first = loads.take();
    EXPECT_TRUE(first());
    // A watch is current only until the next take(), as the checks below show.
    const Newest::Ticket watching = loads.watch();
    EXPECT_TRUE(watching()) << "a watch follows the run under way";

    const Newest::Ticket second = loads.take();
    EXPECT_FALSE(first());
    EXPECT_FALSE(watching()) << "a new run ends the watch";
    EXPECT_TRUE(second());

    // Outdates every ticket without starting a run; only the next take() is current again.
    loads.voidAll();
    EXPECT_FALSE(second()) << "voided without a new run";
    const Newest::Ticket third = loads.take();
    EXPECT_TRUE(third());
    EXPECT_FALSE(second());
}

TEST(NewestTest, ATicketOutlivingItsScreenIsStale) {
    auto screen = std::make_unique<Newest>();
    const Newest::Ticket ticket = screen->take();
    EXPECT_TRUE(ticket());
    // A ticket is no longer current once its Newest is destroyed.
    screen.reset();
    EXPECT_FALSE(ticket());
}

// --- BusyScope with a redraw ---------------------------------------------------

// The owner redraws from its flag: each redraw records the flag it saw.
class BusyScopeRedrawTest : public testing::Test {
protected:
    BusyScopeRedrawTest() { core::AppLogger::instance("main"); }

    std::function<void()> redraw(FakeActionScreen* screen) {
        // Records the flag each redraw sees, so the vector shows that a redraw follows setting the
        // flag and follows clearing it.
        return [this, screen] { seenFlags.push_back(screen->busy); };
    }

    std::vector<bool> seenFlags;
    test::LogSink m_log;
};

TEST_F(BusyScopeRedrawTest, RedrawsAfterSettingAndAfterClearing) {
    FakeActionScreen screen;
    {
        const BusyScope busy(ScreenLifetime(&screen), screen.busy, redraw(&screen));
        EXPECT_EQ(seenFlags, (std::vector<bool>{true}));
    }
    EXPECT_FALSE(screen.busy);
    EXPECT_EQ(seenFlags, (std::vector<bool>{true, false}));
}

TEST_F(BusyScopeRedrawTest, AScreenGoneMeanwhileIsNeitherClearedNorRedrawn) {
    auto screen = std::make_unique<FakeActionScreen>();
    bool flag = false;
    {
        // The flag lives outside the screen, so it can still be read after the screen is gone: it
        // stays up and is not redrawn.
        const BusyScope busy(ScreenLifetime(screen.get()), flag, [this] { seenFlags.push_back(true); });
        screen.reset();
    }
    EXPECT_TRUE(flag);
    EXPECT_EQ(seenFlags, (std::vector<bool>{true}));
}

TEST_F(BusyScopeRedrawTest, AFailingRedrawAtTheStartLeavesTheFlagDownAndAtTheEndIsLogged) {
    FakeActionScreen screen;
    const auto failing = [] { throw core::PlainException("no paint"); };
    // A redraw that throws in the constructor lets the exception out and puts the flag back down.
    EXPECT_THROW(BusyScope(ScreenLifetime(&screen), screen.busy, failing), core::PlainException);
    EXPECT_FALSE(screen.busy) << "a scope that failed to start holds nothing";

    {
        // This redraw throws only when the flag is down, so building the scope succeeds while its
        // end fails; that failure is logged as a warning and not thrown, and the flag is still
        // cleared.
        const BusyScope busy(ScreenLifetime(&screen), screen.busy, [&screen] {
            if (!screen.busy) {
                throw core::PlainException("no paint");
            }
        });
        EXPECT_TRUE(screen.busy);
    }
    EXPECT_FALSE(screen.busy);
    EXPECT_TRUE(m_log.contains("main", core::LogLevel::warning,
                               "Redrawing after a busy action failed: Exception: no paint"));
}

}  // namespace
}  // namespace mivor::ui
