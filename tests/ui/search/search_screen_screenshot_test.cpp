// Pictures of the search screen in both themes: a row's quick view, a
// refused regular expression, and the options dialog. MIVOR_SCREENSHOT_DIR
// names a folder (the Xvfb run sets it); skipped without it.

#include "ui/search/search_screen.h"

#include "core/app_logger.h"
#include "support/fake_clock.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/dict_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/search_controller.h"
#include "ui/controllers/search_history_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/notifiers.h"
#include "ui/foundation/route_observer.h"
#include "ui/foundation/snack_bar_host.h"
#include "ui/search/search_form.h"
#include "ui/search/search_options_dialog.h"

#include "../app/shell_fakes.h"
#include "../common/manual_ui_timers.h"
#include "../common/scripted_backend_client.h"
#include "../common/task_probe.h"
#include "../support/screen_world.h"
#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;
using Model = test::ScreenWorld;

constexpr core::UtcMicros kNow = 1'717'171'717'123'457;
const std::string kDeck = "0190a000-0000-7000-8000-0000000000d1";

class ThemeRestorer {
public:
    ThemeRestorer() : m_palette(QApplication::palette()), m_mode(appThemeMode().value()) {}
    ~ThemeRestorer() {
        QApplication::setPalette(m_palette);
        appThemeMode().set(m_mode);
    }

private:
    QPalette m_palette;
    ThemeMode m_mode;
};

// The search screen as the only route of a navigator in a window of its own.
class SearchWindow {
public:
    explicit SearchWindow(std::optional<db::SearchOptions> options) {
        ErrorNotifier::install(m_snackKey);
        InfoNotifier::install(m_snackKey);
        m_world.decks = {Model::makeDeck(kDeck, "Deutsch"), Model::makeDeck("0190a000-0000-7000-8000-0000000000d2", "Español")};
        m_world.lastUsedDeck = kDeck;
        m_world.searchOptions = options;
        m_world.dictionaries = {Model::makeDictionary("A", "Duden"), Model::makeDictionary("B", "Wiktionary")};
        const char* texts[][2] = {{"die Katze", "the cat"}, {"der Kater", "the tomcat"}, {"das Kätzchen", "the kitten"}};
        int i = 0;
        for (const auto& text : texts) {
            db::Phrase phrase = Model::makePhrase("0190a000-0000-7000-8000-00000000000" + std::to_string(i), kDeck,
                                                  text[0], text[1]);
            phrase.createdAt = kNow - (i + 1) * 86'400'000'000LL;
            m_world.phrases[phrase.phraseUuid] = phrase;
            ++i;
        }
        m_world.serve(m_client);
        m_scope = std::make_unique<MivorAppScope>(MivorAppScopeData{&m_client, &m_settings, nullptr});
        auto* layout = new QVBoxLayout(m_scope.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_navigator = new AppNavigator(
            [this](const RouteSettings& settings) -> std::unique_ptr<Route> {
                if (settings.name != "/search") {
                    return nullptr;
                }
                return Route::page(settings, NavDirection::forward, [this] { return new SearchScreen(dependencies()); });
            },
            &m_observer, m_scope.get());
        layout->addWidget(m_navigator);
        m_scope->resize(480, 800);
    }

    ~SearchWindow() {
        m_scope.reset();
        test::pumpEvents();
        ErrorNotifier::install(nullptr);
        InfoNotifier::install(nullptr);
    }

    SearchWindow(const SearchWindow&) = delete;
    SearchWindow& operator=(const SearchWindow&) = delete;

    SearchScreen* open() {
        m_navigator->showInitialRoute("/search");
        m_scope->show();
        if (!QTest::qWaitForWindowExposed(m_scope.get())) {
            return nullptr;
        }
        settle();
        return qobject_cast<SearchScreen*>(m_navigator->currentRoute()->page());
    }

    void type(SearchScreen* screen, const QString& text) {
        QTest::keyClicks(screen->form()->field(), text);
        settle();
    }

    void settle() {
        test::settle();
        m_timers.advance(1s);
        test::pumpEvents();
    }

    QWidget* window() const { return m_scope.get(); }

private:
    SearchScreenDependencies dependencies() {
        SearchScreenDependencies deps;
        deps.searchController = &m_search;
        deps.decksController = &m_decks;
        deps.settingsController = &m_settings;
        deps.phrasesController = &m_phrases;
        deps.dictController = &m_dict;
        deps.searchHistoryController = &m_history;
        deps.clock = &m_clock;
        deps.timers = &m_timers;
        return deps;
    }

    test::LogSink m_log;
    test::FakeClock m_clock{kNow};
    test::ManualUiTimers m_timers;
    test::ScriptedBackendClient m_client{&m_timers};
    SettingsControllerImpl m_settings{m_client};
    DecksController m_decks{m_client};
    PhrasesController m_phrases{m_client};
    DictController m_dict{m_client};
    SearchController m_search{m_client, m_clock};
    SearchHistoryController m_history{m_client, m_clock, m_timers};
    RouteObserver m_observer;
    std::shared_ptr<SnackBarHostKey> m_snackKey = std::make_shared<SnackBarHostKey>();
    test::ScreenWorld m_world;
    std::unique_ptr<MivorAppScope> m_scope;
    AppNavigator* m_navigator = nullptr;
};

class SearchScreenScreenshotTest : public testing::Test {
protected:
    void SetUp() override {
        const char* folder = std::getenv("MIVOR_SCREENSHOT_DIR");
        if (folder == nullptr || *folder == '\0') {
            GTEST_SKIP() << "MIVOR_SCREENSHOT_DIR is not set";
        }
        m_folder = QString::fromLocal8Bit(folder);
        ASSERT_TRUE(QDir().mkpath(m_folder));
        core::AppLogger::instance("main");
    }

    QString file(ThemeMode mode, const char* what) const {
        return m_folder + QStringLiteral("/search_screen_%1_%2.png")
                              .arg(mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                   QString::fromUtf8(what));
    }

    QString m_folder;
    const ThemeRestorer m_restorer;
};

TEST_F(SearchScreenScreenshotTest, QuickViewInvalidQueryAndOptionsDialogInBothThemes) {
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        {
            SearchWindow window(std::nullopt);
            SearchScreen* screen = window.open();
            ASSERT_NE(screen, nullptr);
            window.type(screen, QStringLiteral("Kat"));
            ASSERT_FALSE(screen->resultRows().empty());
            screen->onQuickViewToggle(screen->resultRows()[0]);
            window.settle();
            EXPECT_TRUE(window.window()->grab().save(file(mode, "quick_view")));

            screen->openSearchOptionsDialog();
            window.settle();
            ASSERT_NE(screen->optionsDialog(), nullptr);
            EXPECT_TRUE(screen->optionsDialog()->grab().save(file(mode, "options_dialog")));
            screen->optionsDialog()->reject();
            window.settle();
        }
        {
            SearchWindow window(defaultSearchOptions().copyWith({.mode = db::SearchMode::regex}));
            SearchScreen* screen = window.open();
            ASSERT_NE(screen, nullptr);
            window.type(screen, QStringLiteral("(Kat"));
            EXPECT_TRUE(screen->isRegexInvalid());
            EXPECT_TRUE(window.window()->grab().save(file(mode, "invalid_query")));
        }
    }
}

}  // namespace
}  // namespace mivor::ui
