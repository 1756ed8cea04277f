// The real worker kept busy far longer than a request's limit: another
// connection holds the database's write lock (the worker's connection
// waits as long as the test likes, with a beat every 20 ms) while two
// writes of the program's own wait behind it. The interface's limits run on
// virtual time, moved on only in steps shorter than any limit, each after a
// beat of the waiting worker reached the interface, so nothing depends on
// the machine's speed.
//
// Every screen opened meanwhile keeps its loading state, then shows the
// worker's own answer, never a failure or an empty deck list; a grade whose
// answer comes after the old limit of a write is stored once and the review
// moves on. The controls: a worker that waits without a beat, a request
// sent after the worker ended, and one waiting when it ends still fail, with
// their texts.

#include "application/workers/worker_host.h"
#include "core/answer_history.h"
#include "core/app_logger.h"
#include "core/clock.h"
#include "database/database_connection.h"
#include "database/lock_wait.h"
#include "database/mivor_database.h"
#include "database/rows/setting_key.h"
#include "database/settings_dao.h"
#include "shell/held_write_lock.h"
#include "shell/real_worker_app.h"
#include "shell/watched_worker_channel.h"
#include "support/fake_service/fake_service.h"
#include "support/temp_dir.h"
#include "ui/add_phrase/add_phrase_list.h"
#include "ui/add_phrase/add_phrase_screen.h"
#include "ui/app/mivor_app.h"
#include "ui/app/mivor_paths.h"
#include "ui/app/shell_fakes.h"
#include "ui/common/app_window.h"
#include "ui/common/backend_client_io.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/manual_ui_timers.h"
#include "ui/common/run_task.h"
#include "ui/common/task_probe.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/decks/decks_screen.h"
#include "ui/decks_common/deck_dropdown.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/route_table.h"
#include "ui/practice/practice_review_panel.h"
#include "ui/practice/practice_screen.h"
#include "ui/repeat/repeat_screen.h"
#include "ui/repeat/repeat_screen_store.h"
#include "ui/repeat/review_panel.h"
#include "ui/search/search_screen.h"
#include "ui/stats/stats_screen.h"
#include "ui/stats/stats_table.h"
#include "ui/support/settle.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QSize>
#include <QTest>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;

// Each step of the interface's clock: shorter than any request's limit.
constexpr std::chrono::milliseconds kStep = 4s;

// Texts a screen shows when a load failed or found nothing.
const char* const kFailureTexts[] = {"Decks not loaded", "Failed to load", "No stats available.", "Try again",
                                     "timed out",        "TimeoutException", "No phrases to practise yet."};

// Whether a visible label or button of the window says one of them.
bool windowSaysFailure(QWidget& window) {
    const auto says = [](const QString& text) {
        for (const char* failure : kFailureTexts) {
            if (text.contains(QString::fromUtf8(failure))) {
                return true;
            }
        }
        return false;
    };
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&window) && says(label->text())) {
            return true;
        }
    }
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(&window) && says(button->text())) {
            return true;
        }
    }
    return false;
}

std::size_t historyLength(const db::Phrase& phrase) {
    return core::decodeAnswerHistory(phrase.answers, phrase.lastAnsweredAt).size();
}

// The application over the real worker, whose lock waits beat, with the
// client's limits on virtual time; the fake service on loopback as its API;
// a deck "Deutsch" (deu → eng) of three phrases, chosen as the last used
// deck.
class BusyWorkerRealWorkerTest : public testing::Test {
protected:
    void SetUp() override {
        {
            db::MivorDatabase database(db::openMivorDatabaseConnection(databasePath()));
            database.settingsDao().upsertSetting(db::SettingKey::apiBaseUrl, m_service.baseUrl());
        }
        RepeatScreenStore::reset();
        app::WorkerHostOptions worker;
        worker.tuning.probeHost = "localhost";
        // Beats often enough that the steps below take little real time.
        worker.tuning.lockWait = test::kWaitAsLongAsTheLockIsHeld;
        m_app.start({.documents = m_documents,
                     .downloads = m_dir.path() / "downloads",
                     .worker = worker,
                     .windowSize = QSize(560, 900),
                     .clientTimers = &m_clientTimers,
                     .traffic = m_traffic});
        ASSERT_TRUE(m_app.started()) << m_app->initError().value_or("");
        // The first route's screen has settled on an empty deck list before
        // the deck exists.
        auto* first = qobject_cast<RepeatScreen*>(m_app->navigator()->currentRoute()->page());
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return first->decks().has_value(); }, test::kUiWaitMs));

        m_deck = test::runTask(m_app->decksController()->create("Deutsch", "deu", {"eng"}), test::kUiWaitMs);
        for (const auto& [content, cue] : {std::pair{"Guten Morgen", "Good morning"},
                                           std::pair{"Bis später", "See you later"}, std::pair{"Danke", "Thanks"}}) {
            m_seeded.push_back(test::runTask(m_app->phrasesController()->create(content, cue, m_deck.deckUuid)));
        }
        test::runTask(m_app->settingsController()->saveLastUsedDeckUuid(m_deck.deckUuid));
    }

    void TearDown() override {
        EXPECT_TRUE(m_app.close());
        RepeatScreenStore::reset();
        appThemeMode().set(ThemeMode::light);
    }

    std::string databasePath() const { return getMivorDatabasePath(m_documents, "mivor"); }

    QWidget* openRoute(TopRoute route) {
        if (!m_app->navigator()->pushReplacement(
                m_app->navigator()->generateRoute(RouteSettings{routeName(route), {}}))) {
            return nullptr;
        }
        m_app->navigator()->finishTransition();
        // The screen replaced goes at once, as the application's loop does.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return m_app->navigator()->currentRoute()->page();
    }

    // Moves the client's clock on by `total` while the worker waits for the
    // lock, in steps shorter than any limit, each after a beat of the
    // waiting worker reached the client. `stillWaiting` must hold after
    // every step.
    testing::AssertionResult passWhileBusy(std::chrono::milliseconds total, const std::function<bool()>& stillWaiting) {
        for (std::chrono::milliseconds passed{0}; passed < total; passed += kStep) {
            const std::uint64_t seen = m_traffic->lockWaitBeats();
            if (!QTest::qWaitFor([&] { return m_traffic->lockWaitBeats() > seen; }, test::kUiWaitMs)) {
                return testing::AssertionFailure() << "the worker sent no beat after " << passed.count() << " ms";
            }
            test::pumpEvents();
            m_clientTimers.advance(kStep);
            test::settle();
            if (!stillWaiting()) {
                return testing::AssertionFailure() << "stopped waiting after " << (passed + kStep).count() << " ms";
            }
        }
        return testing::AssertionSuccess();
    }

    // Errors shown on the red bar (they are logged on "main" as severe).
    std::vector<std::string> redBars() const {
        std::vector<std::string> texts;
        for (const core::LogRecord& record : m_log.records()) {
            if (record.loggerName == "main" && record.level == core::LogLevel::severe) {
                texts.push_back(record.message);
            }
        }
        return texts;
    }

    std::size_t storedAnswers() {
        std::size_t total = 0;
        for (const db::Phrase& phrase : m_seeded) {
            const auto fresh = test::runTask(m_app->phrasesController()->getByUuid(phrase.phraseUuid));
            total += fresh ? historyLength(*fresh) : 0;
        }
        return total;
    }

    test::LogSink m_log;
    test::TempDir m_dir;
    const std::string m_documents = getMivorDocumentsPath(m_dir.path());
    test::FakeService m_service{core::systemClock()};
    // Both outlive the application.
    test::ManualUiTimers m_clientTimers;
    std::shared_ptr<test::WorkerTraffic> m_traffic = std::make_shared<test::WorkerTraffic>();
    test::RealWorkerApp m_app;
    db::Deck m_deck;
    std::vector<db::Phrase> m_seeded;
};

// --- Every screen opened while the worker is busy --------------------------------

struct BusyScreenRow {
    const char* name;
    TopRoute route;
    // The screen's loading state, while its first requests wait their turn.
    std::function<bool(QWidget*)> loading;
    // The worker's answer shown.
    std::function<bool(QWidget*)> answered;
    // A screen-specific sign of a failed or empty load, beyond the texts.
    std::function<bool(QWidget*)> failed = [](QWidget*) { return false; };
    friend void PrintTo(const BusyScreenRow& row, std::ostream* os) { *os << row.name; }
};

class BusyWorkerScreenTest : public BusyWorkerRealWorkerTest, public testing::WithParamInterface<BusyScreenRow> {};

TEST_P(BusyWorkerScreenTest, OpenedWhileTheWorkerIsBusyItLoadsThenShowsTheWorkersAnswer) {
    const BusyScreenRow& row = GetParam();
    test::HeldWriteLock lock(databasePath());
    const test::TaskProbe<void> firstWrite(m_app->settingsController()->saveNightMode(false));
    const test::TaskProbe<void> secondWrite(m_app->settingsController()->saveLastUsedDeckUuid(m_deck.deckUuid));
    test::pumpEvents();

    QWidget* screen = openRoute(row.route);
    ASSERT_NE(screen, nullptr);
    test::settle();
    EXPECT_TRUE(row.loading(screen)) << "at the opening";

    // Well past a read's limit of 10 s and the two writes' 10 s each of a
    // lock wait of the program's own.
    const auto waiting = [&] {
        return row.loading(screen) && !row.failed(screen) && !windowSaysFailure(m_app->window()) &&
               !firstWrite.done() && !secondWrite.done();
    };
    EXPECT_TRUE(passWhileBusy(28s, waiting));

    lock.release();
    bool failureSeen = false;
    // Ends at the first failure: none may show, not even for a moment.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            failureSeen = failureSeen || row.failed(screen) || windowSaysFailure(m_app->window());
            return failureSeen || row.answered(screen);
        },
        test::kUiWaitMs));
    ASSERT_FALSE(failureSeen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstWrite.done() && secondWrite.done(); }, test::kUiWaitMs));
    EXPECT_FALSE(firstWrite.failed()) << firstWrite.errorText();
    EXPECT_FALSE(secondWrite.failed()) << secondWrite.errorText();
    test::settle();
    EXPECT_FALSE(windowSaysFailure(m_app->window()));
    EXPECT_EQ(redBars(), std::vector<std::string>{});
}

template <typename Screen>
std::function<bool(QWidget*)> on(std::function<bool(Screen&)> check) {
    return [check](QWidget* page) {
        auto* screen = qobject_cast<Screen*>(page);
        return screen != nullptr && check(*screen);
    };
}

bool dropdownLoading(const DeckDropdown* dropdown) {
    const auto* spinner = dropdown->findChild<QWidget*>(QStringLiteral("deckDropdownLoading"));
    return spinner != nullptr && spinner->isVisible();
}

INSTANTIATE_TEST_SUITE_P(
    Screens, BusyWorkerScreenTest,
    testing::Values(
        BusyScreenRow{"Decks", TopRoute::decks, on<DecksScreen>([](DecksScreen& s) { return s.loading(); }),
                      on<DecksScreen>([](DecksScreen& s) { return !s.loading() && s.cards().size() == 1; }),
                      // Only "+ NEW DECK", as for a user without decks.
                      on<DecksScreen>([](DecksScreen& s) { return !s.loading() && s.cards().empty(); })},
        BusyScreenRow{"Stats", TopRoute::stats,
                      on<StatsScreen>([](StatsScreen& s) { return !s.decks() && s.tableBody()->showsSpinner(); }),
                      on<StatsScreen>([](StatsScreen& s) {
                          return s.decks() && s.decks()->size() == 1 && !s.loading() &&
                                 s.tableBody()->row(QStringLiteral("stats_aggregate_top_row")) != nullptr;
                      }),
                      on<StatsScreen>([](StatsScreen& s) { return s.tableBody()->showsEmptyState(); })},
        BusyScreenRow{"Add", TopRoute::add,
                      on<AddPhraseScreen>([](AddPhraseScreen& s) {
                          return !s.decks() && s.list()->spinner()->isVisibleTo(s.window());
                      }),
                      on<AddPhraseScreen>([](AddPhraseScreen& s) {
                          return s.decks() && !s.isLoading() && s.totalCount() == std::optional<std::int64_t>(3) &&
                                 s.phrases().size() == 3;
                      }),
                      on<AddPhraseScreen>([](AddPhraseScreen& s) { return s.list()->emptyLabel()->isVisibleTo(s.window()); })},
        BusyScreenRow{"Practice", TopRoute::practice,
                      on<PracticeScreen>([](PracticeScreen& s) {
                          return s.panel()->phraseMessage() == QStringLiteral("Loading...");
                      }),
                      on<PracticeScreen>([](PracticeScreen& s) {
                          return s.canAct() && s.panel()->shownDraw() == s.panel()->fields().draw &&
                                 s.phrases().has_value() && !s.phrases()->empty();
                      })},
        BusyScreenRow{"Review", TopRoute::repeat,
                      on<RepeatScreen>([](RepeatScreen& s) {
                          return !s.decks() && s.headerText() == QStringLiteral("-- / --");
                      }),
                      on<RepeatScreen>([](RepeatScreen& s) {
                          return s.decks() && s.reviewPanel() != nullptr && s.reviewPanel()->fields().phrase;
                      })},
        BusyScreenRow{"Search", TopRoute::search,
                      on<SearchScreen>([](SearchScreen& s) {
                          return !s.selectedDeckUuid() && dropdownLoading(s.deckDropdown());
                      }),
                      on<SearchScreen>([](SearchScreen& s) {
                          return s.selectedDeckUuid() && !dropdownLoading(s.deckDropdown()) && !s.isSearching();
                      })}),
    [](const testing::TestParamInfo<BusyScreenRow>& row) { return std::string(row.param.name); });

// --- A grade stored after the old limit of a write ---------------------------------

// The grade waits behind another write, itself waiting for the lock, for
// longer than the 62 s a write used to be given and the 10 s of a read that
// would look for it afterwards. The review stays busy and says nothing;
// once the lock goes, the grade is stored once and the review shows the
// next phrase.
TEST_F(BusyWorkerRealWorkerTest, AGradeAnsweredAfterAWritesOldLimitIsStoredOnceAndTheReviewMovesOn) {
    auto* screen = qobject_cast<RepeatScreen*>(openRoute(TopRoute::repeat));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return screen->reviewPanel() != nullptr && screen->reviewPanel()->fields().phrase && !screen->busy(); },
        test::kUiWaitMs));
    const std::string answered = screen->reviewPanel()->fields().phrase->phraseUuid;

    test::HeldWriteLock lock(databasePath());
    const test::TaskProbe<void> ahead(m_app->settingsController()->saveNightMode(false));
    test::pumpEvents();
    ASSERT_TRUE(screen->reviewPanel()->fields().onGrade(true, answered));
    ASSERT_TRUE(screen->busy());

    EXPECT_TRUE(passWhileBusy(84s, [&] { return screen->busy() && !windowSaysFailure(m_app->window()); }));
    EXPECT_EQ(redBars(), std::vector<std::string>{});

    lock.release();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !screen->busy() && screen->reviewPanel() != nullptr && screen->reviewPanel()->fields().phrase &&
                   screen->reviewPanel()->fields().phrase->phraseUuid != answered;
        },
        test::kUiWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ahead.done(); }, test::kUiWaitMs));
    EXPECT_FALSE(ahead.failed()) << ahead.errorText();
    EXPECT_FALSE(screen->grade(true, answered)) << "an answered phrase takes no second grade";
    test::settle();
    const auto fresh = test::runTask(m_app->phrasesController()->getByUuid(answered));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(historyLength(*fresh), 1U);
    EXPECT_EQ(storedAnswers(), 1U);
    EXPECT_EQ(redBars(), std::vector<std::string>{});
}

// --- Controls: a worker that stops making progress ---------------------------------
//
// Each way below leaves the interface without any message of the worker's
// from a known moment on, so the read's limit runs from its send whatever
// the worker did before.

enum class StuckWay {
    // Its only thread waits for the database's lock and says nothing.
    silentLockWait,
    // The read goes out after the worker ended: nobody takes it up.
    sentAfterItEnded,
    // The worker ends while the read waits.
    endsWhileItWaits,
};

struct StuckWorkerRow {
    const char* name;
    StuckWay way;
    // The read's failure text; "<id>" stands for its request id.
    std::string failure;
    friend void PrintTo(const StuckWorkerRow& row, std::ostream* os) { *os << row.name; }
};

// The worker client alone over the real worker, its limits on virtual time.
class StuckWorkerRealWorkerTest : public testing::TestWithParam<StuckWorkerRow> {
protected:
    void SetUp() override {
        {
            db::MivorDatabase database(db::openMivorDatabaseConnection(databasePath()));
            database.settingsDao().upsertSetting(db::SettingKey::apiBaseUrl, m_service.baseUrl());
        }
        app::WorkerHostOptions worker;
        worker.tuning.probeHost = "localhost";
        // Waits as long as the test holds the lock, and never says so.
        worker.tuning.lockWait = {.total = 10min, .beatInterval = 24h};
        BackendClientOptions options;
        options.timers = &m_timers;
        options.platformPaths = [] { return PlatformPaths{}; };
        m_client = std::make_unique<BackendClient>(
            std::make_unique<test::WatchedWorkerChannel>(std::make_unique<app::WorkerHost>(worker), m_traffic),
            [this](const app::BackendErrorNotification& notification) { m_errors.push_back(notification.message); },
            [](const app::BackendInfoNotification&) {},
            std::make_shared<SecretStoreTokenStorage>("mivor", std::make_shared<test::MemorySecretStore>()), options);
        test::runTask(m_client->initialize("mivor", databasePath(), m_documents), test::kUiWaitMs);
    }

    void TearDown() override {
        m_client.reset();
        test::pumpEvents();
    }

    std::string databasePath() const { return getMivorDatabasePath(m_documents, "mivor"); }

    test::TempDir m_dir;
    const std::string m_documents = getMivorDocumentsPath(m_dir.path());
    test::FakeService m_service{core::systemClock()};
    test::ManualUiTimers m_timers;
    std::shared_ptr<test::WorkerTraffic> m_traffic = std::make_shared<test::WorkerTraffic>();
    std::vector<std::string> m_errors;
    std::unique_ptr<BackendClient> m_client;
};

TEST_P(StuckWorkerRealWorkerTest, ARequestWaitingOnAWorkerThatMakesNoProgressFailsWithItsText) {
    const StuckWorkerRow& row = GetParam();
    std::optional<test::HeldWriteLock> lock;
    std::optional<test::TaskProbe<app::SettingsSaveNightModeResponse>> write;
    switch (row.way) {
        case StuckWay::silentLockWait: {
            lock.emplace(databasePath());
            app::SettingsSaveNightModeRequest saving;
            saving.nightMode = true;
            const std::string writeId = saving.requestId;
            write.emplace(m_client->send(std::move(saving), 62s));
            // The write's start notice is the worker's last word until the
            // lock goes: on its only thread the write waits for the lock
            // right after it.
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_traffic->started(writeId); }, test::kUiWaitMs));
            break;
        }
        case StuckWay::sentAfterItEnded:
            m_traffic->endWorker("worker broke");
            break;
        case StuckWay::endsWhileItWaits:
            m_traffic->swallow(app::ToWorker::Kind::DeckGetAllRequest);
            break;
    }
    test::pumpEvents();
    app::DeckGetAllRequest read;
    const std::string id = read.requestId;
    const test::TaskProbe<app::DeckGetAllResponse> reading(m_client->send(std::move(read)));
    test::pumpEvents();

    if (row.way == StuckWay::endsWhileItWaits) {
        m_traffic->endWorker("worker broke");
    } else {
        m_timers.advance(9999ms);
        test::pumpEvents();
        EXPECT_FALSE(reading.done());
        m_timers.advance(1ms);
    }
    test::pumpEvents();

    ASSERT_TRUE(reading.done());
    std::string expected = row.failure;
    if (const auto at = expected.find("<id>"); at != std::string::npos) {
        expected.replace(at, 4, id);
    }
    EXPECT_EQ(reading.errorText(), expected);
    if (row.way != StuckWay::silentLockWait) {
        EXPECT_EQ(m_errors, (std::vector<std::string>{"worker broke", "Backend isolate exited unexpectedly"}));
    }
    if (lock) {
        lock->release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return write->done(); }, test::kUiWaitMs));
        EXPECT_FALSE(write->failed()) << write->errorText();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, StuckWorkerRealWorkerTest,
    testing::Values(
        StuckWorkerRow{"SilentLockWait", StuckWay::silentLockWait,
                       "TimeoutException after 0:00:10.000000: Request <id> timed out after 10s"},
        StuckWorkerRow{"SentAfterItEnded", StuckWay::sentAfterItEnded,
                       "TimeoutException after 0:00:10.000000: Request <id> timed out after 10s"},
        StuckWorkerRow{"EndsWhileItWaits", StuckWay::endsWhileItWaits,
                       "Bad state: Backend isolate exited unexpectedly"}),
    [](const testing::TestParamInfo<StuckWorkerRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui
