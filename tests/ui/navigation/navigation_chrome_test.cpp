// The top menu and the drawer inside the running application (scripted
// worker, virtual timers): what a header tap and a drawer tile send and
// where they lead, the night-mode switch, the login tile, the web-site link
// and the logout reaction.

#include "support/temp_dir.h"
#include "ui/add_phrase/add_phrase_form.h"
#include "ui/add_phrase/add_phrase_screen.h"
#include "ui/app/app_test_support.h"
#include "ui/app/mivor_app.h"
#include "ui/app/shell_fakes.h"
#include "ui/common/app_window.h"
#include "ui/common/fitted_text.h"
#include "ui/common/manual_ui_timers.h"
#include "ui/common/run_task.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/notifiers.h"
#include "ui/foundation/snack_bar_host.h"
#include "ui/navigation/drawer_navigator.h"
#include "ui/navigation/header_nav_button.h"
#include "ui/navigation/help_button.h"
#include "ui/navigation/mivor_drawer.h"
#include "ui/navigation/mivor_top_menu.h"
#include "ui/settings/log_file_entry.h"
#include "ui/settings/log_viewer_controller.h"
#include "ui/shell/screen_shell.h"
#include "ui/support/settle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

using testing::ElementsAre;

// Deck uuid used by the start-up script and expected back in every deck synchronisation sent.
constexpr const char* kChromeDeck = "D1";

class NavigationChromeTest : public testing::Test {
protected:
    // Globals are reset before the script is written, so nothing from an earlier test leaks in.
    // The night-mode save and the input-history sync succeed by default. A test's later fail() for
    // the save is what the worker answers, as the night-mode tests rely on.
    NavigationChromeTest()
        : m_script(std::make_shared<test::WorkerScript>()), m_store(std::make_shared<test::MemorySecretStore>()) {
        test::resetAppGlobals();
        test::scriptStartUp(*m_script, kChromeDeck);
        m_script->succeed<app::SettingsSaveNightModeRequest>();
        m_script->succeed<app::SyncInputHistoryRequest>();
    }

    // The app is destroyed first, while the globals it was built with still stand; then they are
    // reset for the next test.
    ~NavigationChromeTest() override {
        m_app.reset();
        test::resetAppGlobals();
    }

    // `logger` stands for the interface thread's "main" logger; absent: one
    // that writes no file.
    MivorApp& startApp(core::AppLogger* logger = nullptr) {
        // The app gets the shared script and store, the manual timers and the temporary directory,
        // so only this test's fakes answer it.
        MivorAppEnvironment environment = test::fakeAppEnvironment(m_script, m_store, m_timers, m_dir.path());
        m_app = std::make_unique<MivorApp>(logger != nullptr ? *logger
                                                             : core::AppLogger::instance("navigationChromeTest"),
                                           std::move(environment));
        m_app->window().resize(1000, 700);
        m_app->window().show();
        m_app->start();
        // Waits up to kUiWaitMs for start-up. A timeout is only recorded, so the app is returned
        // either way.
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_app->initializeFinished(); }, test::kUiWaitMs));
        settle();
        return *m_app;
    }

    // Starts the application and moves to `route` (a placeholder screen
    // standing in a shell), so the chrome is there whatever the first
    // screen is.
    MivorApp& startOn(const std::string& route, core::AppLogger* logger = nullptr) {
        MivorApp& app = startApp(logger);
        // The route left is always given as "/repeat", so the history holds "/repeat" after this
        // whatever the first screen was.
        EXPECT_TRUE(app.drawerNavigator()->navigateToWith(app.navigator(), "/repeat", route));
        settle();
        return app;
    }

    // The turns of the event loop in which deferred steps and awaiting code
    // run; slides end at once.
    void settle() {
        // Ending the transition here completes a pending route change at once. The last turn of
        // the loop then runs what that ending queued.
        test::settle();
        if (m_app && m_app->navigator()) {
            m_app->navigator()->finishTransition();
        }
        QCoreApplication::processEvents();
    }

    // The shell of the current screen (a screen is a shell or holds one).
    ScreenShell& shell() const {
        // A page is either the shell itself or holds one among its children. Throwing makes a test
        // fail at once instead of touching a null shell.
        QWidget* page = m_app->navigator()->currentRoute()->page();
        auto* screen = qobject_cast<ScreenShell*>(page);
        if (screen == nullptr && page != nullptr) {
            screen = page->findChild<ScreenShell*>();
        }
        if (screen == nullptr) {
            throw std::logic_error("the current screen stands in no shell");
        }
        return *screen;
    }

    // Answers what the first screen and the start-up maintenance ask for
    // (held otherwise), so the client waits for nothing once a screen's
    // own loads are answered.
    void answerTheStartUpLoads() {
        // All these answers are scripted as successes, so these requests leave nothing pending
        // once a screen's own loads are answered.
        m_script->succeed<app::DeckDetectNextRepeatAtDiscrepancyRequest>();
        m_script->succeed<app::RepeatOptionsLoadRequest>();
        m_script->succeed<app::StatsGetAllRequest>();
        m_script->succeed<app::GetCachedDictionariesRequest>();
        m_script->succeed<app::RefreshDictionaryCacheRequest>();
        m_script->succeed<app::GetDictionaryOrderRequest>();
        m_script->succeed<app::StatsDeleteStaleDailyRequest>();
        m_script->succeed<app::StatsDetectDiscrepancyRequest>();
        m_script->succeed<app::DeckGetPhrasesForReviewRequest>();
        m_script->succeed<app::DeckGetLatestAnswersRequest>();
        m_script->succeed<app::DeckGetQuickStatsRequest>();
    }

    std::size_t wakeUps() const { return m_script->received<app::WakeUpRequest>().size(); }
    std::vector<app::SyncInputHistoryRequest> syncs() const {
        return m_script->received<app::SyncInputHistoryRequest>();
    }

    // Everything the app's environment refers to is declared before m_app, and the destructor
    // resets m_app first anyway.
    test::TempDir m_dir;
    std::shared_ptr<test::WorkerScript> m_script;
    std::shared_ptr<test::MemorySecretStore> m_store;
    test::ManualUiTimers m_timers;
    std::unique_ptr<MivorApp> m_app;
};

// A tap on the header of the shown screen only wakes the worker: there is no navigation and no
// synchronisation. A tap on another header replaces the screen, keeping depth 1. It sends one deck
// synchronisation, neither immediate nor only-if-pending, and adds "/add" to the history after
// "/repeat".
TEST_F(NavigationChromeTest, HeaderOfTheShownScreenOnlyWakesTheWorkerOthersNavigateAndSyncTheDeck) {
    MivorApp& app = startOn("/add");
    const std::size_t syncsBefore = syncs().size();
    MivorTopMenu* menu = shell().topMenu();
    EXPECT_TRUE(menu->headerButton("/add")->isActive());
    for (const char* other : {"/repeat", "/practice", "/search"}) {
        EXPECT_FALSE(menu->headerButton(other)->isActive()) << other;
    }

    Route* shown = app.navigator()->currentRoute();
    QTest::mouseClick(menu->headerButton("/add"), Qt::LeftButton);
    // Nothing happens before the frame is done.
    EXPECT_EQ(wakeUps(), 0U);
    settle();
    // The screens' loads stay unanswered here: the wake-up waits for them
    // up to its hold limit.
    EXPECT_EQ(wakeUps(), 0U);
    // Virtual time jumps past the hold limit, so the held wake-up goes out without the screens'
    // loads being answered.
    m_timers.advance(kWakeUpHoldLimit);
    settle();
    EXPECT_EQ(wakeUps(), 1U);
    EXPECT_EQ(app.navigator()->currentRoute(), shown);
    EXPECT_EQ(syncs().size(), syncsBefore);

    QTest::mouseClick(menu->headerButton("/practice"), Qt::LeftButton);
    settle();
    m_timers.advance(kWakeUpHoldLimit);
    settle();
    EXPECT_EQ(app.navigator()->currentRouteName(), "/practice");
    EXPECT_EQ(app.navigator()->depth(), 1U);
    EXPECT_EQ(wakeUps(), 2U);
    const auto after = syncs();
    ASSERT_EQ(after.size(), syncsBefore + 1);
    EXPECT_EQ(after.back().deckUuid, kChromeDeck);
    EXPECT_FALSE(after.back().immediate);
    EXPECT_FALSE(after.back().onlyIfPending);
    EXPECT_THAT(app.drawerNavigator()->history().entries(), ElementsAre("/repeat", "/add"));
    EXPECT_TRUE(shell().topMenu()->headerButton("/practice")->isActive());
}

// All of the decks screen's loads and the start-up loads are answered, so nothing is pending once
// the tile's navigation is done. A tile tap closes the drawer at once, but the route changes only
// after the frame, and the wake-up waits for the quiet time.
TEST_F(NavigationChromeTest, DrawerTileClosesThenNavigatesAfterTheFrameAndWakesOnceTheScreenLoaded) {
    m_script->succeed<app::DeckGetAllRequest>([](auto& response) {
        db::Deck deck;
        deck.deckUuid = kChromeDeck;
        deck.name = "Deck";
        response.decks = std::vector<db::Deck>{deck};
    });
    m_script->succeed<app::DeckGetPhraseCountsRequest>();
    m_script->succeed<app::DeckGetLearnedPhraseQuantitiesRequest>();
    answerTheStartUpLoads();
    MivorApp& app = startOn("/stats");
    MivorDrawer* drawer = shell().drawer();
    QTest::mouseClick(shell().topMenu()->drawerButton(), Qt::LeftButton);
    ASSERT_TRUE(drawer->isOpen());
    // Only requests sent from the tile tap on are compared below.
    const std::size_t sentBefore = m_script->receivedAll().size();

    QTest::mouseClick(drawer->tile("/decks"), Qt::LeftButton);
    EXPECT_FALSE(drawer->isOpen());
    EXPECT_EQ(wakeUps(), 0U);
    EXPECT_EQ(app.navigator()->currentRouteName(), "/stats");

    settle();
    EXPECT_EQ(app.navigator()->currentRouteName(), "/decks");
    EXPECT_THAT(app.drawerNavigator()->history().entries(), ElementsAre("/repeat", "/stats"));
    EXPECT_EQ(wakeUps(), 0U);
    m_timers.advance(kWakeUpQuiet);
    settle();
    // The one wake-up comes after the decks screen's loads, each sent once,
    // so a synchronisation does not run between them.
    const std::vector<app::ToWorker>& sent = m_script->receivedAll();
    std::vector<std::size_t> kinds;
    for (std::size_t i = sentBefore; i < sent.size(); ++i) {
        // The variant index names the kind of each request sent.
        kinds.push_back(sent[i].index());
    }
    // Builds a ToWorker from a default request just to read the index of its kind.
    const auto kindOf = [](auto request) { return app::ToWorker(std::move(request)).index(); };
    EXPECT_THAT(kinds, testing::UnorderedElementsAre(
                           kindOf(app::DeckGetAllRequest{}), kindOf(app::DeckGetPhraseCountsRequest{}),
                           kindOf(app::DeckGetLearnedPhraseQuantitiesRequest{}),
                           kindOf(app::SyncInputHistoryRequest{}), kindOf(app::WakeUpRequest{})));
    ASSERT_FALSE(kinds.empty());
    // The wake-up must come last, after the three loads and the synchronisation.
    EXPECT_EQ(kinds.back(), kindOf(app::WakeUpRequest{}));
    EXPECT_EQ(app.client()->pendingCount(), 0U);
}

TEST_F(NavigationChromeTest, LogoutClearsTheNavigationHistory) {
    MivorApp& app = startOn("/add");
    ASSERT_EQ(app.drawerNavigator()->history().depth(), 1U);

    // Logging in keeps the history; only the email going back to empty clears it.
    loggedInEmail().set("someone@example.org");
    EXPECT_EQ(app.drawerNavigator()->history().depth(), 1U);
    loggedInEmail().set(std::nullopt);
    EXPECT_EQ(app.drawerNavigator()->history().depth(), 0U);
}

// The save fails, yet the theme turns dark at the click and stays dark with the switch checked.
// One save asking for night mode is sent, and the drawer's logger records a warning that starts
// with the fixed prefix and contains the worker's text.
TEST_F(NavigationChromeTest, NightModeSwitchesTheThemeEvenWhenItCannotBeStored) {
    test::LogSink log;
    m_script->fail<app::SettingsSaveNightModeRequest>("disk full");
    startOn("/decks");
    MivorDrawer* drawer = shell().drawer();
    drawer->openDrawer();
    ASSERT_FALSE(drawer->nightModeSwitch()->isChecked());
    QSignalSpy saved(drawer, &MivorDrawer::nightModeSaveFinished);

    drawer->nightModeSwitch()->click();
    EXPECT_EQ(appThemeMode().value(), ThemeMode::dark);
    ASSERT_TRUE(saved.wait(5000));

    const auto requests = m_script->received<app::SettingsSaveNightModeRequest>();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_TRUE(requests.front().nightMode);
    EXPECT_EQ(appThemeMode().value(), ThemeMode::dark);
    EXPECT_TRUE(drawer->nightModeSwitch()->isChecked());
    bool warned = false;
    for (const auto& record : log.records()) {
        warned = warned || (record.loggerName == "MivorDrawer" && record.level == core::LogLevel::warning &&
                            record.message.rfind("Failed to persist night mode preference: ", 0) == 0 &&
                            record.message.find("disk full") != std::string::npos);
    }
    EXPECT_TRUE(warned);
}

// The night-mode switch pressed with the mouse: the theme changes at once
// and stays; a choice the worker could not store is said on the red bar, a
// stored one says nothing.
struct NightModeSaveRow {
    const char* name;
    // The worker's failure of the save; absent: it stores it.
    std::optional<std::string> failure;
    friend void PrintTo(const NightModeSaveRow& row, std::ostream* out) { *out << row.name; }
};

class NightModeSaveTest : public NavigationChromeTest, public testing::WithParamInterface<NightModeSaveRow> {};

// In both rows the theme is dark at once and after the save ends, and exactly one save is sent. A
// stored choice leaves the bar empty. A failed one shows the prefix and the worker's text as an
// error.
TEST_P(NightModeSaveTest, AChoiceThatWasNotKeptIsSaidOnTheBarAndTheThemeStays) {
    const NightModeSaveRow& row = GetParam();
    if (row.failure) {
        m_script->fail<app::SettingsSaveNightModeRequest>(*row.failure);
    }
    MivorApp& app = startOn("/decks");
    MivorDrawer* drawer = shell().drawer();
    drawer->openDrawer();
    settle();
    QAbstractButton* toggle = drawer->nightModeSwitch();
    ASSERT_FALSE(toggle->isChecked());
    QSignalSpy saved(drawer, &MivorDrawer::nightModeSaveFinished);

    // A real mouse press at the switch's centre, unlike click(), which the other night-mode tests
    // use.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    EXPECT_EQ(appThemeMode().value(), ThemeMode::dark);
    ASSERT_TRUE(saved.wait(test::kUiWaitMs));
    settle();

    EXPECT_EQ(appThemeMode().value(), ThemeMode::dark);
    EXPECT_EQ(m_script->received<app::SettingsSaveNightModeRequest>().size(), 1U);
    SnackBarHost* bar = app.snackBarHostKey()->host();
    ASSERT_NE(bar, nullptr);
    const std::string shown = bar->currentText().toStdString();
    if (!row.failure) {
        EXPECT_EQ(shown, "");
        return;
    }
    EXPECT_EQ(shown.rfind("Failed to save night mode: ", 0), 0U) << shown;
    EXPECT_NE(shown.find(*row.failure), std::string::npos) << shown;
    EXPECT_EQ(bar->currentKind(), SnackBarKind::error);
}

INSTANTIATE_TEST_SUITE_P(Saves, NightModeSaveTest,
                         testing::Values(NightModeSaveRow{"Stored", std::nullopt},
                                         NightModeSaveRow{"NotStored", std::string("disk full")}),
                         [](const testing::TestParamInfo<NightModeSaveRow>& row) { return std::string(row.param.name); });

// A warning logged on the interface thread under a logger of its own (here
// the drawer's failed night-mode save) lands in the file of the thread's
// main logger, where the log viewer finds it, naming its logger.
TEST_F(NavigationChromeTest, AnInterfaceWarningReachesTheFileTheLogViewerReads) {
    // The main logger writes its file under this folder, where the log viewer lists it.
    const std::filesystem::path documents = m_dir.path() / "mivor";
    std::filesystem::create_directories(documents);
    // Loggers live as long as their thread: a name of its own per run.
    static int runs = 0;
    const std::string mainName = "chromeMain" + std::to_string(++runs);
    core::AppLogger& mainLogger = core::AppLogger::instance(mainName, documents, "mivor");
    m_script->fail<app::SettingsSaveNightModeRequest>("disk full");
    MivorApp& app = startOn("/decks", &mainLogger);
    MivorDrawer* drawer = shell().drawer();
    drawer->openDrawer();
    QSignalSpy saved(drawer, &MivorDrawer::nightModeSaveFinished);
    drawer->nightModeSwitch()->click();
    ASSERT_TRUE(saved.wait(test::kUiWaitMs));

    LogViewerController* viewer = app.logViewerController();
    ASSERT_NE(viewer, nullptr);
    const std::vector<LogFileEntry> files = test::runTask(viewer->listLogFiles());
    const auto mainFile = std::find_if(files.begin(), files.end(),
                                       [&](const LogFileEntry& entry) { return entry.isolateName == mainName; });
    ASSERT_NE(mainFile, files.end());
    const QString text = test::runTask(viewer->readLogFile(*mainFile));
    std::vector<nlohmann::ordered_json> warnings;
    // Each non-empty line is one JSON record, and a line that does not parse throws and fails the
    // test. Only records whose isolate is "MivorDrawer" are kept.
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        nlohmann::ordered_json record = nlohmann::ordered_json::parse(line.toStdString());
        if (record.at("isolate") == "MivorDrawer") {
            warnings.push_back(record);
        }
    }
    ASSERT_EQ(warnings.size(), 1U) << text.toStdString();
    EXPECT_EQ(warnings[0].at("level"), "WARNING");
    const std::string message = warnings[0].at("message");
    EXPECT_EQ(message.rfind("Failed to persist night mode preference: ", 0), 0U) << message;
    EXPECT_NE(message.find("disk full"), std::string::npos) << message;
    // The file keeps its four members in their order.
    std::vector<std::string> keys;
    // ordered_json keeps the members in file order, so this checks the order written, not only the
    // set of keys.
    for (const auto& item : warnings[0].items()) {
        keys.push_back(item.key());
    }
    EXPECT_THAT(keys, ElementsAre("timestamp", "level", "isolate", "message"));
    // No file of the drawer's own.
    for (const LogFileEntry& entry : files) {
        EXPECT_NE(entry.isolateName, "MivorDrawer");
    }
}

// When logged out, the tile shows "Login" and hides the email. With a long email set, the label
// shows the whole address with its font shrunk to between 6 and 15.
TEST_F(NavigationChromeTest, LoginTileShowsTheEmailShrunkToFitOrLogin) {
    startOn("/decks");
    MivorDrawer* drawer = shell().drawer();
    drawer->openDrawer();
    auto* loginText = drawer->tile("/login")->findChild<QLabel*>(QStringLiteral("loginText"));
    ASSERT_NE(loginText, nullptr);
    EXPECT_TRUE(loginText->isVisible());
    EXPECT_EQ(loginText->text(), QStringLiteral("Login"));
    EXPECT_FALSE(drawer->emailText()->isVisible());

    const std::string email = "a.rather.long.address.for.a.narrow.drawer@subdomain.example.org";
    loggedInEmail().set(email);
    settle();
    EXPECT_FALSE(loginText->isVisible());
    ASSERT_TRUE(drawer->emailText()->isVisible());
    EXPECT_EQ(drawer->emailText()->text(), QString::fromStdString(email));
    EXPECT_LT(drawer->emailText()->fontSize(), 16);
    EXPECT_GE(drawer->emailText()->fontSize(), 6);
}

TEST_F(NavigationChromeTest, WebsiteLinkDropsTheSchemeAndOpensTheWholeLink) {
    startOn("/decks");
    MivorDrawer* drawer = shell().drawer();
    QString opened;
    // The opener is replaced, so a click only records the link it would open.
    drawer->setLinkOpener([&opened](const QString& url) { opened = url; });
    drawer->setWebsiteUrl("https://example.org/x");
    drawer->openDrawer();

    ASSERT_TRUE(drawer->linkButton()->isVisible());
    EXPECT_EQ(drawer->linkButton()->text(), QStringLiteral("example.org/x"));
    drawer->linkButton()->click();
    EXPECT_EQ(opened, QStringLiteral("https://example.org/x"));

    // No address hides the link button.
    drawer->setWebsiteUrl(std::nullopt);
    EXPECT_FALSE(drawer->linkButton()->isVisible());
}

// The chrome's buttons are Tab stops that a click does not focus, but the
// refresh button, which F5 and Ctrl+R stand for.
TEST_F(NavigationChromeTest, ChromeButtonsAreTabStopsThatAClickDoesNotFocus) {
    startOn("/decks");
    // The top menu's buttons take focus by Tab only, except the refresh button, which takes none.
    // Every drawer button takes focus by Tab only.
    for (auto* button : shell().topMenu()->findChildren<QAbstractButton*>()) {
        const bool refresh = button->objectName() == QStringLiteral("refreshButton");
        EXPECT_EQ(button->focusPolicy(), refresh ? Qt::NoFocus : Qt::TabFocus) << button->objectName().toStdString();
    }
    for (auto* button : shell().drawer()->findChildren<QAbstractButton*>()) {
        EXPECT_EQ(button->focusPolicy(), Qt::TabFocus) << button->objectName().toStdString();
    }
}

// How the user reaches the add-phrase screen.
enum class AddArrival { drawerTile, headerButton };

struct AddArrivalRow {
    const char* name;
    const char* from;
    AddArrival path;
};

// A free function in the row's namespace, which gtest finds by argument lookup to name the row.
void PrintTo(const AddArrivalRow& row, std::ostream* out) {
    *out << row.name;
}

class AddArrivalFocusTest : public NavigationChromeTest, public testing::WithParamInterface<AddArrivalRow> {};

// A user who starts typing on arrival types a phrase: the content field has
// the focus, not the deck dropdown (typing there opens the deck list).
TEST_P(AddArrivalFocusTest, TheContentFieldHasTheFocusOnArrival) {
    const AddArrivalRow& row = GetParam();
    MivorApp& app = startApp();
    // Focus is only given inside the active window, so the test waits for it to be active.
    QApplication::setActiveWindow(&app.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app.window()));
    // Navigating to the route already shown returns false, so the step is skipped when the app
    // already starts on the row's route.
    if (app.navigator()->currentRouteName() != row.from) {
        ASSERT_TRUE(app.drawerNavigator()->navigateToWith(app.navigator(), app.navigator()->currentRouteName(),
                                                          row.from));
        settle();
    }
    if (row.path == AddArrival::drawerTile) {
        QTest::mouseClick(shell().topMenu()->drawerButton(), Qt::LeftButton);
        ASSERT_TRUE(shell().drawer()->isOpen());
        QTest::mouseClick(shell().drawer()->tile("/add"), Qt::LeftButton);
    } else {
        QTest::mouseClick(shell().topMenu()->headerButton("/add"), Qt::LeftButton);
    }
    settle();

    ASSERT_EQ(app.navigator()->currentRouteName(), "/add");
    auto* screen = qobject_cast<AddPhraseScreen*>(app.navigator()->currentRoute()->page());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), screen->form()->contentField())
        << (QApplication::focusWidget() != nullptr ? QApplication::focusWidget()->objectName().toStdString()
                                                   : std::string("no focus"));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, AddArrivalFocusTest,
    testing::Values(AddArrivalRow{"DrawerFromDecks", "/decks", AddArrival::drawerTile},
                    AddArrivalRow{"HeaderFromDecks", "/decks", AddArrival::headerButton},
                    AddArrivalRow{"HeaderFromRepeat", "/repeat", AddArrival::headerButton}),
    [](const testing::TestParamInfo<AddArrivalRow>& row) { return std::string(row.param.name); });

// --- Outside the application ----------------------------------------------

TEST(MivorDrawerTest, WithoutTheSettingsControllerTheLinkIsHidden) {
    // Without the settings controller the link stays hidden even with an address set. The panel is
    // at most kPanelWidth wide in a 600-wide screen.
    QWidget screen;
    screen.resize(600, 800);
    auto* drawer = new MivorDrawer(&screen);
    drawer->setWebsiteUrl("https://example.org/x");
    screen.show();
    drawer->openDrawer();
    EXPECT_FALSE(drawer->linkButton()->isVisible());
    EXPECT_LE(drawer->panel()->width(), MivorDrawer::kPanelWidth);
}

struct LinkLabelRow {
    const char* name;
    const char* url;
    const char* label;
    friend void PrintTo(const LinkLabelRow& row, std::ostream* os) { *os << row.name; }
};

class WebsiteLinkLabelTest : public testing::TestWithParam<LinkLabelRow> {};

TEST_P(WebsiteLinkLabelTest, DropsOnlyALowerCaseHttpScheme) {
    EXPECT_EQ(websiteLinkLabel(QString::fromUtf8(GetParam().url)), QString::fromUtf8(GetParam().label));
}

INSTANTIATE_TEST_SUITE_P(Rows, WebsiteLinkLabelTest,
                         testing::Values(LinkLabelRow{"Https", "https://example.org/x", "example.org/x"},
                                         LinkLabelRow{"Http", "http://example.org", "example.org"},
                                         LinkLabelRow{"UpperCaseKept", "HTTPS://example.org", "HTTPS://example.org"},
                                         LinkLabelRow{"OtherSchemeKept", "ftp://example.org", "ftp://example.org"},
                                         LinkLabelRow{"OnlyAtTheStart", "see https://example.org",
                                                      "see https://example.org"}),
                         [](const testing::TestParamInfo<LinkLabelRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui
