// Pictures of the search screen in both themes: the external sources
// opened while the decks load, a row's quick view, a refused regular
// expression, the options dialog, a dictionary grep in both groupings, and
// an article opened from it with its highlights, the way back and the
// sideways strip; rows selected by a drag on the strip, and a card's menu
// over the page. MIVOR_SCREENSHOT_DIR names a folder (the Xvfb run sets
// it); skipped without it.

#include "ui/search/search_screen.h"

#include "core/app_logger.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/drag_select_strip.h"
#include "support/fake_clock.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/dict_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/search_controller.h"
#include "ui/controllers/search_history_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/dictionary/external_sources.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/notifiers.h"
#include "ui/foundation/route_observer.h"
#include "ui/foundation/snack_bar_host.h"
#include "ui/search/article_hscrollbar.h"
#include "ui/search/phrase_search_results.h"
#include "ui/search/search_form.h"
#include "ui/search/search_options_dialog.h"
#include "ui/speech/tts_controller.h"
#include "ui/speech/tts_play_button.h"

#include "../app/shell_fakes.h"
#include "../common/manual_ui_timers.h"
#include "../common/scripted_backend_client.h"
#include "../common/task_probe.h"
#include "../support/fake_audio_player.h"
#include "../support/navigator_window.h"
#include "../support/screen_world.h"
#include "../support/screenshots.h"
#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPoint>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;

// Saves PNG pictures of the search screen in each theme by driving it in a 480 by 800 window
// against a scripted backend. SearchWindow builds a world of decks, dictionaries and phrases,
// wires that world to the client, and owns every controller, the fake clock and the manual timers
// that the screen receives as dependencies. Each test builds a fresh window for every theme, opens
// it, types, and settles before each grab. GrepWorld narrows the dictionaries to one and answers
// grep and lookup-by-uuid requests from its own three articles. Loading states are pictured by
// holding requests in the world and releasing them later.
constexpr core::UtcMicros kNow = 1'717'171'717'123'457;
// Used three times: as the first deck, as the last used deck, and as the deck of every phrase.
// Together these make the screen start on "Deutsch" and find the phrases there.
const std::string kShotDeck = "0190a000-0000-7000-8000-0000000000d1";

// The search screen as the only route of a navigator in a window of its own.
class SearchWindow {
public:
    // A null options argument leaves the world's search options empty. The regex test passes
    // options in regex mode so that the screen starts in that mode.
    explicit SearchWindow(std::optional<db::SearchOptions> options) {
        m_world.decks = {test::ScreenWorld::makeDeck(kShotDeck, "Deutsch"), test::ScreenWorld::makeDeck("0190a000-0000-7000-8000-0000000000d2", "Español")};
        m_world.lastUsedDeck = kShotDeck;
        m_world.searchOptions = options;
        m_world.dictionaries = {test::ScreenWorld::makeDictionary("A", "Duden"), test::ScreenWorld::makeDictionary("B", "Wiktionary")};
        const char* texts[][2] = {{"die Katze", "the cat"}, {"der Kater", "the tomcat"}, {"das Kätzchen", "the kitten"}};
        int i = 0;
        for (const auto& text : texts) {
            // The uuid ends in the row's index. The three phrases therefore get distinct keys
            // ending in 0, 1 and 2.
            db::Phrase phrase = test::ScreenWorld::makePhrase("0190a000-0000-7000-8000-00000000000" + std::to_string(i), kShotDeck,
                                                  text[0], text[1]);
            // One day is 86'400'000'000 microseconds. Row 0 is therefore created one day before
            // kNow, row 1 two days before, and row 2 three days before, which gives the phrases
            // distinct ages relative to the fake clock.
            phrase.createdAt = kNow - (i + 1) * 86'400'000'000LL;
            m_world.phrases[phrase.phraseUuid] = phrase;
            ++i;
        }
        // Runs before the navigator window exists, so the requests the screen sends as it opens
        // already have this world behind them.
        m_world.serve(m_client);
        m_window = std::make_unique<test::NavigatorWindow>(
            MivorAppScopeData{&m_client, &m_settings, nullptr},
            [this](const RouteSettings& settings) -> std::unique_ptr<Route> {
                // Only "/search" is known. Any other name gets no route.
                if (settings.name != "/search") {
                    return nullptr;
                }
                // Each page gets dependencies pointing into this SearchWindow, so a screen must
                // never outlive the object that built it.
                return Route::page(settings, NavDirection::forward, [this] { return new SearchScreen(dependencies()); });
            },
            &m_observer, QSize(480, 800));
        // A raw pointer into m_window. It is valid only while m_window is alive.
        m_navigator = m_window->navigator();
    }

    // Drops the window, and the screen with it, before any other member is destroyed. That matters
    // because the screen holds pointers to the controllers, clock and timers declared above it.
    ~SearchWindow() {
        m_window.reset();
    }

    // Not copyable: the route lambda captures this, and the screen keeps pointers to this object's
    // members.
    SearchWindow(const SearchWindow&) = delete;
    SearchWindow& operator=(const SearchWindow&) = delete;

    // Returns null when the window is never exposed, or when the current page is not a
    // SearchScreen, because qobject_cast yields null on a type mismatch. Every test asserts
    // against null before using the screen.
    SearchScreen* open() {
        m_navigator->showInitialRoute("/search");
        m_window->scope()->show();
        if (!QTest::qWaitForWindowExposed(m_window->scope())) {
            return nullptr;
        }
        settle();
        // Settling first lets the screen finish the requests it sent on opening before the test
        // looks at it.
        return qobject_cast<SearchScreen*>(m_navigator->currentRoute()->page());
    }

    // Types through real key events into the form's field, so the screen reacts as it would to a
    // user. It then settles so that timed work started by typing can run.
    void type(SearchScreen* screen, const QString& text) {
        QTest::keyClicks(screen->form()->field(), text);
        settle();
    }

    // Settles the application, then moves the manual timers one second forward so that pending UI
    // timers run without real waiting. Finally it pumps events so that whatever those timers
    // posted is delivered.
    void settle() {
        test::settle();
        m_timers.advance(1s);
        test::pumpEvents();
    }

    QWidget* window() const { return m_window->scope(); }
    test::ScreenWorld& world() { return m_world; }
    test::ScriptedBackendClient& client() { return m_client; }

private:
    // Builds a fresh struct on every call. Every field points at a member of this window, so every
    // screen the route builds shares the same controllers, clock and timers.
    SearchScreenDependencies dependencies() {
        SearchScreenDependencies deps;
        deps.searchController = &m_search;
        deps.decksController = &m_decks;
        deps.settingsController = &m_settings;
        deps.phrasesController = &m_phrases;
        deps.dictController = &m_dict;
        deps.searchHistoryController = &m_history;
        deps.ttsController = &m_tts;
        deps.clock = &m_clock;
        deps.timers = &m_timers;
        return deps;
    }

    test::LogSink m_log;
    test::FakeClock m_clock{kNow};
    test::ManualUiTimers m_timers;
    // Takes the manual timers, so it must be declared after m_timers. The controllers below take
    // the client, so they must be declared after it. Members are built in declaration order, which
    // makes this order load-bearing.
    test::ScriptedBackendClient m_client{&m_timers};
    SettingsControllerImpl m_settings{m_client};
    DecksController m_decks{m_client};
    PhrasesController m_phrases{m_client};
    DictController m_dict{m_client};
    // The search and history controllers read the same fake clock the screen gets. Times stay
    // consistent with kNow throughout.
    SearchController m_search{m_client, m_clock};
    SearchHistoryController m_history{m_client, m_clock, m_timers};
    // Speech as in the application: "Play audio" in the row above the field.
    TtsController m_tts{m_client, std::make_unique<test::FakeAudioPlayer>()};
    RouteObserver m_observer;
    test::ScreenWorld m_world;
    // Declared last, so it is built after everything the dependencies point at.
    std::unique_ptr<test::NavigatorWindow> m_window;
    AppNavigator* m_navigator = nullptr;
};

// Dictionary "A" (Duden) with three articles and a case-insensitive grep
// of "lauf" over them; the first article holds conjugation rows that stay
// whole, wider than the window.
struct GrepWorld {
    // Plain pointers to string literals. The table below holds no owned memory and can be
    // constexpr.
    struct Entry {
        const char* uuid;
        const char* title;
        const char* body;
    };
    // The order of this table decides the order of articles in the grep answer and the order of
    // groups by first appearance. The recovery test also reads entry 0 directly.
    static constexpr Entry kArticles[] = {
        {"art-laufen", "laufen",
         "laufen\n  (ist gelaufen) intransitive verb\n  1. to run; er lief schneller als ich \u2014 he ran faster\n"
         "  2. (gehen) to walk; wir sind heute viel gelaufen\n  3. (flie\u00dfen) to run, to flow\n"
         "Pr\u00e4sens:   ich laufe   |   du l\u00e4ufst   |   er l\u00e4uft   |   wir laufen   |   ihr lauft   |   "
         "sie laufen\n"
         "Pr\u00e4teritum:   ich lief   |   du liefst   |   er lief   |   wir liefen   |   ihr lieft   |   sie liefen\n"
         "Perfekt:   ich bin gelaufen   |   du bist gelaufen   |   er ist gelaufen   |   wir sind gelaufen   |   "
         "ihr seid gelaufen   |   sie sind gelaufen\n"
         "  4. (funktionieren) to run, to work; der Motor l\u00e4uft\n  5. (Film) to be showing; was l\u00e4uft "
         "heute im Kino?\n  6. (g\u00fcltig sein) to be valid; der Vertrag l\u00e4uft zwei Jahre\n"
         "  7. (verlaufen) to go, to proceed; alles l\u00e4uft nach Plan\n"
         "  8. (Ski, Schlittschuh) to ski, to skate\n  9. (undicht sein) to leak; die Nase l\u00e4uft\n"
         "  sich warm laufen \u2014 to warm up\n  sich (dat) die F\u00fc\u00dfe wund laufen \u2014 to get sore feet\n"
         "  jemandem \u00fcber den Weg laufen \u2014 to run into somebody\n"
         "  auf Hochtouren laufen \u2014 to be in full swing\n  Gefahr laufen \u2014 to run the risk\n"
         "  es l\u00e4uft wie geschmiert \u2014 it is going like clockwork\n"
         "  die Dinge laufen lassen \u2014 to let things take their course\n"
         "  vom Stapel laufen \u2014 to be launched\n  aus dem Ruder laufen \u2014 to get out of hand\n"
         "  ins Leere laufen \u2014 to come to nothing\n  um die Wette laufen \u2014 to race each other\n"
         "  Laufen lernen \u2014 to learn to walk\n  im Kreis laufen \u2014 to go round in circles\n"
         "  barfu\u00df laufen \u2014 to walk barefoot\n  Schlange laufen \u2014 to slalom\n"
         "  auf Grund laufen \u2014 to run aground\n  Amok laufen \u2014 to run amok\n"
         "  Sturm laufen gegen \u2014 to be up in arms about\n  Spie\u00dfruten laufen \u2014 to run the gauntlet\n"
         "Beispiele:\n  Er l\u00e4uft jeden Morgen zehn Kilometer. \u2014 He runs ten kilometres every morning.\n"
         "  Wir sind durch den Wald gelaufen. \u2014 We walked through the forest.\n"
         "  Der Fernseher l\u00e4uft den ganzen Tag. \u2014 The television is on all day.\n"
         "  Wie l\u00e4uft es bei der Arbeit? \u2014 How are things at work?\n"
         "  Das Programm l\u00e4uft unter Linux. \u2014 The program runs on Linux.\n"
         "  Der Bus l\u00e4uft \u00fcber den Bahnhof. \u2014 The bus goes via the station.\n"
         "  Mir l\u00e4uft die Zeit davon. \u2014 I am running out of time.\n"
         "  Die Verhandlungen laufen noch. \u2014 The negotiations are still going on.\n"
         "  Das Schiff ist auf ein Riff gelaufen. \u2014 The ship ran onto a reef.\n"
         "  Der Film lief drei Wochen im Kino. \u2014 The film was on for three weeks.\n"
         "  Sie l\u00e4uft Gefahr, alles zu verlieren. \u2014 She runs the risk of losing everything.\n"
         "  Lass ihn laufen! \u2014 Let him go!\n  Das Gesch\u00e4ft l\u00e4uft gut. \u2014 Business is good.\n"
         "  Es lief mir kalt den R\u00fccken hinunter. \u2014 A shiver ran down my spine.\n"
         "Siehe auch: Lauf, Anlauf, L\u00e4ufer, laufend"},
        {"art-lauf", "Lauf",
         "Lauf\n  der; -(e)s, L\u00e4ufe\n  1. (das Laufen) run, running; im Lauf des Tages \u2014 in the course "
         "of the day\n  2. (Sport) race, heat; der erste Lauf\n  3. (Gewehr) barrel"},
        {"art-anlauf", "Anlauf",
         "Anlauf\n  der; -(e)s, Anl\u00e4ufe\n  run-up; einen neuen Anlauf nehmen \u2014 to have another go\n"
         "  sie laufen \u2014 they run"},
    };

    // Answers a grep for dictionary "A" the way a backend would. It splits each body on newlines,
    // numbers the lines from zero, and records every case-insensitive occurrence of the query as a
    // half-open range. For example, "lauf" in the "Präsens" row of "laufen" matches four times:
    // ich laufe, wir laufen, ihr lauft and sie laufen. The forms with "ä" do not match.
    static app::DictGrepResponse grep(const QString& query) {
        app::DictGrepResponse answer;
        answer.success = true;
        answer.grepResponse.emplace();
        answer.grepResponse->set_dictionary_uuid("A");
        answer.grepResponse->set_query(query.toStdString());
        std::vector<app::GrepMatchGroup> groups;
        for (const Entry& entry : kArticles) {
            dict::v1::GrepArticle article;
            article.set_article_uuid(entry.uuid);
            article.set_title(entry.title);
            const QStringList lines = QString::fromUtf8(entry.body).split(QLatin1Char('\n'));
            for (int n = 0; n < lines.size(); ++n) {
                dict::v1::GrepMatchedLine matched;
                matched.set_line_number(static_cast<std::uint32_t>(n));
                matched.set_line_text(lines[n].toStdString());
                // The next search starts at the end of the previous match, so matches never
                // overlap. An empty query would keep finding position 0 forever.
                for (qsizetype at = lines[n].indexOf(query, 0, Qt::CaseInsensitive); at >= 0;
                     at = lines[n].indexOf(query, at + query.size(), Qt::CaseInsensitive)) {
                    auto* match = matched.add_grep_matches();
                    match->set_start(static_cast<std::uint32_t>(at));
                    // The end is exclusive. A match of "lauf" at 0 in the title line "Lauf" gives
                    // the range 0 to 4.
                    match->set_end(static_cast<std::uint32_t>(at + query.size()));
                }
                // A line without any match is left out of both the article and the groups.
                if (matched.grep_matches_size() == 0) {
                    continue;
                }
                *article.add_grep_matched_lines() = matched;
                // Groups collect lines whose text is identical across articles. The first line
                // with a given text creates its group and fixes that group's match ranges.
                auto group = std::find_if(groups.begin(), groups.end(),
                                          [&](const app::GrepMatchGroup& g) { return g.lineText == matched.line_text(); });
                if (group == groups.end()) {
                    groups.push_back({matched.line_text(),
                                      {matched.grep_matches().begin(), matched.grep_matches().end()},
                                      {}});
                    group = groups.end() - 1;
                }
                // Articles are visited one after another, so checking only the last entry is
                // enough to list an article once per group, even when the same text occurs twice
                // within it.
                if (group->articles.empty() || group->articles.back().articleId != entry.uuid) {
                    group->articles.push_back({entry.uuid, entry.title});
                }
            }
            *answer.grepResponse->add_grep_articles() = article;
        }
        // Groups keep the order in which their text first appeared.
        answer.matchGroups = groups;
        // A straight copy in table order. No sorting happens here.
        answer.sortedGrepArticles = std::vector<dict::v1::GrepArticle>(answer.grepResponse->grep_articles().begin(),
                                                                       answer.grepResponse->grep_articles().end());
        return answer;
    }

    // Narrows the world to the one dictionary "A". It then wraps the world's answers: grep answers
    // are replaced by grep() for the requested query, and lookups by uuid are filled from the
    // table. The handler captures the window by reference, so the window must outlive any request
    // it answers.
    static void serve(SearchWindow& window) {
        window.world().dictionaries = {test::ScreenWorld::makeDictionary("A", "Duden")};
        window.client().answerWith(
            [&window](const app::ToWorker& request) -> std::optional<test::ScriptedBackendClient::Outcome> {
                // The world answers first. The branches below only overwrite the part they own,
                // and any other request passes through unchanged.
                app::FromWorker response = window.world().respond(request);
                if (const auto* asked = request.getIf<app::DictGrepRequest>()) {
                    response.get<app::DictGrepResponse>() = grep(QString::fromStdString(asked->grepQuery));
                } else if (const auto* byUuid = request.getIf<app::DictLookupByUuidRequest>()) {
                    for (const Entry& entry : kArticles) {
                        // An unknown uuid leaves the world's own answer in place.
                        if (byUuid->articleUuid == entry.uuid) {
                            dict::v1::ArticleList list;
                            auto* article = list.add_articles();
                            article->set_article_uuid(entry.uuid);
                            article->set_title(entry.title);
                            article->set_body(entry.body);
                            auto& out = response.get<app::DictLookupByUuidResponse>();
                            out.success = true;
                            // The article list is stored under the article's title, holding that
                            // single article with its full body.
                            out.articles.emplace().emplace_back(entry.title, list);
                        }
                    }
                }
                return test::ScriptedBackendClient::Outcome(response);
            });
    }
};

class SearchScreenScreenshotTest : public test::ScreenshotTest {
protected:
    // Asks for the "main" logger instance before any screen is built in a test.
    SearchScreenScreenshotTest() { core::AppLogger::instance("main"); }

    // Builds a path in the fixture's folder such as search_screen_dark_quick_view.png, with
    // "light" or "dark" taken from the mode.
    QString file(ThemeMode mode, const char* what) const {
        return m_folder + QStringLiteral("/search_screen_%1_%2.png")
                              .arg(mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                   QString::fromUtf8(what));
    }
};

// The external sources opened while the decks load: waiting for the deck's
// languages, then every link.
TEST_F(SearchScreenScreenshotTest, ExternalSourcesOpenedWhileTheDecksLoadInBothThemes) {
    // Deck list requests are the ones held, so the dialog opens before it can know the deck's
    // languages.
    const auto isDeckList = [](const app::ToWorker& request) { return request.holds<app::DeckGetAllRequest>(); };
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        // The theme and the palette are set before the window is built, so every widget starts in
        // that theme.
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        SearchWindow window(std::nullopt);
        window.world().hold = isDeckList;
        SearchScreen* screen = window.open();
        ASSERT_NE(screen, nullptr);
        window.type(screen, QStringLiteral("die Katze"));
        QTest::mouseClick(screen->externalSourcesButton(), Qt::LeftButton);
        window.settle();
        ExternalSourcesDialog* dialog = nullptr;
        // The dialog is a separate top-level widget, so it is found among all top-level widgets.
        // If several are visible, the last one found is used.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* shown = qobject_cast<ExternalSourcesDialog*>(widget); shown != nullptr && shown->isVisible()) {
                dialog = shown;
            }
        }
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->grab().save(file(mode, "external_sources_waiting")));

        // The hold is cleared before releasing, so later deck list requests are answered at once
        // instead of being held again.
        window.world().hold = nullptr;
        window.world().release(window.client(), isDeckList);
        window.settle();
        // Once the deck's languages are known, the dialog lists five links.
        EXPECT_EQ(dialog->links().size(), 5U);
        EXPECT_TRUE(dialog->grab().save(file(mode, "external_sources_filled")));
        // Closes the dialog before the window is destroyed at the end of this theme's pass.
        dialog->reject();
        window.settle();
    }
}

// Each block owns its own window, so the screen in regex mode starts fresh instead of inheriting
// the first screen's state.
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
            // Opens the quick view of the first result row, which needs at least one row; the
            // assertion above checks that.
            screen->onQuickViewToggle(screen->resultRows()[0]);
            window.settle();
            EXPECT_TRUE(window.window()->grab().save(file(mode, "quick_view")));

            screen->openSearchOptionsDialog();
            window.settle();
            ASSERT_NE(screen->optionsDialog(), nullptr);
            EXPECT_TRUE(screen->optionsDialog()->grab().save(file(mode, "options_dialog")));
            // Rejecting the dialog closes it without applying any option.
            screen->optionsDialog()->reject();
            window.settle();
        }
        {
            // Starts the screen in regex mode, so the typed text is read as a regular expression.
            SearchWindow window(defaultSearchOptions().copyWith({.mode = db::SearchMode::regex}));
            SearchScreen* screen = window.open();
            ASSERT_NE(screen, nullptr);
            // The parenthesis is never closed, so the expression cannot compile and the screen
            // should mark the query as invalid.
            window.type(screen, QStringLiteral("(Kat"));
            EXPECT_TRUE(screen->isRegexInvalid());
            EXPECT_TRUE(window.window()->grab().save(file(mode, "invalid_query")));
        }
    }
}

TEST_F(SearchScreenScreenshotTest, GrepGroupingsAndAnArticleOpenedFromThemInBothThemes) {
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        SearchWindow window(std::nullopt);
        // Must run before open(), so that the grep and lookup requests sent from the screen find
        // the handler in place.
        GrepWorld::serve(window);
        SearchScreen* screen = window.open();
        ASSERT_NE(screen, nullptr);
        window.type(screen, QStringLiteral("lauf"));
        // Picking the dictionary as the grep source sends the grep for the typed "lauf".
        screen->onGrepSourceSelected("A");
        window.settle();
        ASSERT_NE(screen->grepCards(), nullptr);
        EXPECT_TRUE(window.window()->grab().save(file(mode, "grep_by_match")));

        // Regroups the same answer by article instead of by matched line.
        screen->setGrepGrouping(GrepGrouping::byArticle);
        window.settle();
        ASSERT_NE(screen->grepCards(), nullptr);
        EXPECT_TRUE(window.window()->grab().save(file(mode, "grep_by_article")));

        // The conjugation row of "laufen": highlighted, brought into view,
        // with the way back and the strip under the article.
        screen->openGrepArticle("laufen", "art-laufen", "A",
                                "Pr\u00e4sens:   ich laufe   |   du l\u00e4ufst   |   er l\u00e4uft   |   wir laufen   "
                                "|   ihr lauft   |   sie laufen");
        // The line text passed to openGrepArticle must equal the "Präsens" row of the table
        // character for character, or there is nothing to highlight.
        window.settle();
        ASSERT_TRUE(screen->lookupArticle().has_value());
        EXPECT_TRUE(screen->backToGrepButton()->isVisible());
        EXPECT_TRUE(screen->articleHScrollbar()->isVisible());
        EXPECT_TRUE(window.window()->grab().save(file(mode, "grep_article")));
        // Scrolls the article halfway to the right. With a maximum of 900, the value becomes 450.
        screen->articleHScrollController()->setValue(screen->articleHScrollController()->maximum() / 2);
        window.settle();
        EXPECT_TRUE(window.window()->grab().save(file(mode, "grep_article_scrolled")));
    }
}

// Three rows selected by a drag on the strip beside them: the selection bar
// across the free width, the cards' disabled option buttons and the gear
// with the deck button as one pill; then a card's menu over the page,
// grabbed from the screen with the window around it.
TEST_F(SearchScreenScreenshotTest, DragSelectionAndACardMenuInBothThemes) {
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        SearchWindow window(std::nullopt);
        SearchScreen* screen = window.open();
        ASSERT_NE(screen, nullptr);
        window.type(screen, QStringLiteral("Kat"));
        // The drag needs a first row and a distinct last row.
        ASSERT_GE(screen->resultRows().size(), 2U);
        // Selecting one row first puts the screen into selection mode before the drag.
        screen->onSelectPhrase(screen->resultRows()[0]);
        window.settle();
        QWidget* top = window.window();
        // Returns the vertical centre of a row in window coordinates. value() throws if the row
        // has no box, which fails the test.
        const auto middleOf = [&](std::size_t index) {
            return screen->results()->rowBox(screen->resultRows()[index].phraseUuid, top).value().center().y();
        };
        // Takes the middle of the strip's width, mapped into the window, so every event of the
        // drag lands on the strip.
        const int x = screen->dragSelectStrip()->mapTo(top, QPoint(DragSelectStrip::kWidth / 2, 0)).x();
        const std::size_t last = screen->resultRows().size() - 1;
        // Events go to the window handle, so they pass through the same routing real mouse input
        // takes.
        QTest::mousePress(top->windowHandle(), Qt::LeftButton, {}, QPoint(x, middleOf(0)));
        // Moves in steps of 10 pixels. With centres at 200 and 320, the moves fall at 200, 210 and
        // so on up to 310, and the next line moves to exactly 320.
        for (int y = middleOf(0); y < middleOf(last); y += 10) {
            QTest::mouseMove(top->windowHandle(), QPoint(x, y));
        }
        QTest::mouseMove(top->windowHandle(), QPoint(x, middleOf(last)));
        QTest::mouseRelease(top->windowHandle(), Qt::LeftButton, {}, QPoint(x, middleOf(last)));
        window.settle();
        // After the drag, every result row should be selected.
        EXPECT_EQ(screen->selectedUuids().size(), screen->resultRows().size());
        EXPECT_TRUE(top->grab().save(file(mode, "drag_selection")));

        // Deselects everything so the card's options button is enabled again for the menu.
        screen->deselectAll();
        window.settle();
        auto* more = screen->results()->row(screen->resultRows()[0].phraseUuid)->findChild<QToolButton*>(
            QStringLiteral("options_button"));
        ASSERT_NE(more, nullptr);
        // Filled as it opens, then right-aligned under the button, inside
        // the window.
        more->menu()->popup(more->mapToGlobal(QPoint(0, more->height())));
        // The first popup is opened only to learn the menu's width, which is known once the menu
        // has been filled.
        window.settle();
        const int menuWidth = more->menu()->width();
        more->menu()->close();
        window.settle();
        // Moves the menu's left edge so its right edge meets the button's right edge. With a
        // button 40 wide and a menu 200 wide, x is -160 relative to the button.
        more->menu()->popup(more->mapToGlobal(QPoint(more->width() - menuWidth, more->height())));
        window.settle();
        ASSERT_TRUE(more->menu()->isVisible());
        // The menu is its own top-level window, so it is grabbed from the screen over the window's
        // rectangle rather than from the widget.
        const QPoint corner = top->mapToGlobal(QPoint(0, 0));
        EXPECT_TRUE(QGuiApplication::primaryScreen()
                        ->grabWindow(0, corner.x(), corner.y(), top->width(), top->height())
                        .save(file(mode, "card_menu")));
        more->menu()->close();
        window.settle();
    }
}

// A recovery started from a looked-up article, its history lookup held:
// the results area holds only the spinner.
TEST_F(SearchScreenScreenshotTest, RecoverySpinnerInLookupModeInBothThemes) {
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        // Captured by reference, so the handler sees the change made later in the test.
        bool holdHistory = false;
        SearchWindow window(std::nullopt);
        window.world().dictionaries = {test::ScreenWorld::makeDictionary("A", "Duden")};
        dict::v1::ArticleList list;
        auto* article = list.add_articles();
        article->set_article_uuid(GrepWorld::kArticles[0].uuid);
        article->set_title(GrepWorld::kArticles[0].title);
        article->set_body(GrepWorld::kArticles[0].body);
        // The article is stored under dictionary "A" and the word "laufen", so looking up the
        // typed "laufen" in "A" finds it.
        window.world().articles["A"]["laufen"] = list;
        window.client().answerWith(
            [&window, &holdHistory](
                const app::ToWorker& request) -> std::optional<test::ScriptedBackendClient::Outcome> {
                // While the flag is set, history lookups get no outcome and stay unanswered, which
                // keeps the recovery going.
                if (holdHistory && request.holds<app::SearchHistoryLookupRequest>()) {
                    return std::nullopt;
                }
                return test::ScriptedBackendClient::Outcome(window.world().respond(request));
            });
        SearchScreen* screen = window.open();
        ASSERT_NE(screen, nullptr);
        window.type(screen, QStringLiteral("laufen"));
        screen->onLookupSourceSelected("A");
        window.settle();
        ASSERT_TRUE(screen->lookupArticle().has_value());
        ASSERT_TRUE(screen->lookupView()->isVisible());

        // Set only after the first lookup, so that phase is answered normally.
        holdHistory = true;
        // Choosing a history item from the article view starts the recovery whose history lookup
        // is now held.
        screen->onSearchHistoryItemSelected(QStringLiteral("Lauf"));
        window.settle();
        ASSERT_TRUE(screen->isRecovering());
        EXPECT_TRUE(screen->recoverySpinner()->isVisible());
        // During recovery, the article view and the result list are both hidden.
        EXPECT_FALSE(screen->lookupView()->isVisible());
        EXPECT_FALSE(screen->results()->isVisible());
        EXPECT_TRUE(window.window()->grab().save(file(mode, "recovery_spinner_lookup")));
    }
}

// The decks held: the deck field's loading indicator in the room the
// field takes later, a query typed meanwhile; then the decks come and the
// typed query is searched, "Play audio" beside the globe, the form where
// it was.
TEST_F(SearchScreenScreenshotTest, DecksLoadingWithATypedQueryInBothThemes) {
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        SearchWindow window(std::nullopt);
        // Holds only deck list requests. Everything else is answered, so the typed query runs into
        // the missing decks alone.
        const auto decks = [](const app::ToWorker& request) { return request.holds<app::DeckGetAllRequest>(); };
        window.world().hold = decks;
        SearchScreen* screen = window.open();
        ASSERT_NE(screen, nullptr);
        window.type(screen, QStringLiteral("Kat"));
        // No deck can be selected while the deck list is held.
        ASSERT_FALSE(screen->selectedDeckUuid().has_value());
        // Records where the form sits while the loading indicator takes the deck field's place.
        const QPoint loadingAt = screen->form()->mapTo(window.window(), QPoint(0, 0));
        EXPECT_TRUE(window.window()->grab().save(file(mode, "decks_loading")));

        window.world().hold = nullptr;
        // Releasing the held deck lists lets the screen pick its deck and search the query typed
        // meanwhile.
        window.world().release(window.client(), decks);
        window.settle();
        ASSERT_FALSE(screen->resultRows().empty());
        ASSERT_NE(screen->playButton(), nullptr);
        EXPECT_TRUE(screen->playButton()->isVisible());
        // The form must not move vertically when the deck field replaces the loading indicator.
        EXPECT_EQ(screen->form()->mapTo(window.window(), QPoint(0, 0)).y(), loadingAt.y());
        EXPECT_TRUE(window.window()->grab().save(file(mode, "decks_loaded")));
    }
}

}  // namespace
}  // namespace mivor::ui
