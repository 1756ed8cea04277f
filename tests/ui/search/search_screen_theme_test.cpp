// The search screen's dictionary views at a live switch of the theme: the
// grep cards of either grouping, and an article opened from them with its
// matches highlighted, look after the switch as the same view opened in
// that theme.

#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_theme.h"
#include "ui/search/grep_search_results.h"
#include "ui/search/lookup_article_view.h"

#include "../support/grep_answer.h"
#include "../support/picture_difference.h"
#include "../support/screenshots.h"
#include "search_screen_fixture.h"

#include <QImage>
#include <QVariantAnimation>

#include <ostream>
#include <string>

namespace mivor::ui::search_test {
namespace {

constexpr const char* kArticleUuid = "art-run";
constexpr const char* kTitle = "run";
// Every line but the empty one holds "run", the last one three times.
constexpr const char* kBody =
    "run\n"
    "  1. to move fast on foot: he runs every morning\n"
    "  2. to go: the bus runs every hour\n"
    "\n"
    "  3. to operate: the engine runs quietly\n"
    "  in the long run; to run away; a dry run";

// The grep of `query` in the one article.
app::DictGrepResponse grepAnswer(const QString& query) {
    // The lookup-by-uuid answer in the fixture is built from the same three constants, so the
    // article opened from a card is the one the grep found.
    return test::grepOfOneArticle({kDictionary, kArticleUuid, kTitle, QString::fromUtf8(kBody)},
                                  query);
}

// What the search screen shows when the theme changes.
enum class Shown { grepByMatch, grepByArticle, article };

class SearchThemeSwitchTest : public SearchScreenTest {
protected:
    // Each test starts in light with the one dictionary; the scripted client answers every request
    // from m_world, then swaps in the one-article grep for grep requests and the single article
    // for lookups by uuid.
    SearchThemeSwitchTest() {
        appThemeMode().set(ThemeMode::light);
        m_world.dictionaries = {Model::makeDictionary(kDictionary, "Alpha")};
        m_client.answerWith(
            [this](const app::ToWorker& request) -> std::optional<ScriptedBackendClient::Outcome> {
                app::FromWorker response = m_world.respond(request);
                if (const auto* grep = request.getIf<app::DictGrepRequest>()) {
                    // The grep is rebuilt from the request's own query, so the cards follow
                    // whatever the screen actually asked for.
                    response.get<app::DictGrepResponse>() =
                        grepAnswer(QString::fromStdString(grep->grepQuery));
                } else if (response.holds<app::DictLookupByUuidResponse>()) {
                    dict::v1::ArticleList found;
                    auto* article = found.add_articles();
                    article->set_article_uuid(kArticleUuid);
                    article->set_title(kTitle);
                    article->set_body(kBody);
                    auto& out = response.get<app::DictLookupByUuidResponse>();
                    out.success = true;
                    // The articles field is optional: emplace creates the list and then adds the
                    // one (title, articles) pair.
                    out.articles.emplace().emplace_back(kTitle, found);
                }
                return ScriptedBackendClient::Outcome(response);
            });
    }

    // The window goes before the applier; the theme mode is app-wide, so it is put back to light
    // for the next test.
    ~SearchThemeSwitchTest() override {
        m_window.reset();
        m_applier.reset();
        appThemeMode().set(ThemeMode::light);
    }

    // A search screen on "run" showing the grep of the dictionary in
    // `grouping`, or the article opened from its first card.
    SearchScreen& open(Shown what) {
        SearchScreen& shown = push("run");
        // The applier is built on the first open only, so the second open in the row test reuses
        // the one that has followed every switch.
        if (!m_applier) {
            m_applier = std::make_unique<ThemeApplier>(m_window->scope());
        }
        // Choosing the dictionary as grep source starts the grep, and settle lets the scripted
        // answer arrive and the cards appear.
        shown.onGrepSourceSelected(kDictionary);
        settle();
        if (what == Shown::grepByArticle) {
            shown.setGrepGrouping(GrepGrouping::byArticle);
            settle();
        }
        EXPECT_NE(shown.grepCards(), nullptr);
        // Activation needs a card; with none, the expectation above has already failed and the
        // screen is returned showing the grep.
        if (what == Shown::article && shown.grepCards() != nullptr &&
            !shown.grepCards()->cards().empty()) {
            shown.grepCards()->activate(0, QStringLiteral("a0"));
            settle();
            EXPECT_NE(shown.lookupView()->renderer(), nullptr);
        }
        return shown;
    }

    // Sets the theme as the drawer's switch does and lets its fade end.
    void switchTheme(ThemeMode mode) {
        appThemeMode().set(mode);
        // runningFade() is null when no fade started; setting the time to the duration ends the
        // fade at once, so pictures show the final colours.
        if (QVariantAnimation* fade = m_applier->runningFade()) {
            fade->setCurrentTime(fade->duration());
        }
        settle();
    }

    static QImage picture(const SearchScreen& shown, Shown what) {
        QWidget* view =
            what == Shown::article ? static_cast<QWidget*>(shown.lookupView()) : shown.grepView();
        // Both pictures go to one pixel format, so the comparison counts only colour differences.
        return view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    static void expectSame(const QImage& live, const QImage& fresh, const QString& what) {
        const int differing = test::differingPixels(live, fresh);
        EXPECT_EQ(differing, 0) << what.toStdString() << ": pixels unlike the fresh picture";
        // On a mismatch both pictures are saved if a screenshot folder is set, e.g.
        // "GrepByMatch_dark" gives search_article_switch_GrepByMatch_dark_live.png and _fresh.png.
        if (differing != 0) {
            if (const std::optional<QString> folder = test::screenshotFolder()) {
                const QString name =
                    QStringLiteral("%1/search_article_switch_%2").arg(*folder, what);
                live.save(name + QStringLiteral("_live.png"));
                fresh.save(name + QStringLiteral("_fresh.png"));
            }
        }
    }

    std::unique_ptr<ThemeApplier> m_applier;
};

struct SwitchRow {
    const char* name;
    Shown shown;

    friend void PrintTo(const SwitchRow& row, std::ostream* out) { *out << row.name; }
};

class SearchThemeSwitchRowTest : public SearchThemeSwitchTest,
                                 public testing::WithParamInterface<SwitchRow> {};

// Flow: fresh light picture, live switch to dark, live switch back to light, then a second screen
// opened while dark gives the fresh dark picture; each live picture is compared with the fresh one
// of its theme.
TEST_P(SearchThemeSwitchRowTest, AfterASwitchBothWaysTheViewLooksAsOneOpenedInThatTheme) {
    const SwitchRow& row = GetParam();
    SearchScreen& shown = open(row.shown);
    const QImage freshLight = picture(shown, row.shown);

    switchTheme(ThemeMode::dark);
    const QImage liveDark = picture(shown, row.shown);
    switchTheme(ThemeMode::light);
    const QImage liveLight = picture(shown, row.shown);

    switchTheme(ThemeMode::dark);
    // This open pushes a new screen in dark, so its picture was never recoloured by a switch.
    const QImage freshDark = picture(open(row.shown), row.shown);
    // Otherwise the comparisons below would say nothing.
    ASSERT_NE(freshDark, freshLight);
    const QString name = QString::fromUtf8(row.name);
    expectSame(liveDark, freshDark, name + QStringLiteral("_dark"));
    expectSame(liveLight, freshLight, name + QStringLiteral("_light"));
}

INSTANTIATE_TEST_SUITE_P(Views, SearchThemeSwitchRowTest,
                         testing::Values(SwitchRow{"GrepByMatch", Shown::grepByMatch},
                                         SwitchRow{"GrepByArticle", Shown::grepByArticle},
                                         SwitchRow{"ArticleOpenedFromTheGrep", Shown::article}),
                         [](const testing::TestParamInfo<SwitchRow>& row) {
                             // The row's name becomes the test's name suffix and, through PrintTo,
                             // its printed value.
                             return std::string(row.param.name);
                         });

TEST_F(SearchThemeSwitchTest, AnOpenedArticleIsRecolouredWhereItStands) {
    SearchScreen& shown = open(Shown::article);
    ArticleBodyRenderer* renderer = shown.lookupView()->renderer();
    ASSERT_NE(renderer, nullptr);
    ASSERT_TRUE(renderer->values().highlightedLines);
    // Five of the body's six lines hold "run"; only the empty line is left unhighlighted.
    ASSERT_EQ(renderer->values().highlightedLines->size(), 5U);
    const int wraps = renderer->wrapCount();

    switchTheme(ThemeMode::dark);
    // The same renderer and the same wrap count show that the switch recoloured the open article
    // without rebuilding or re-wrapping it.
    EXPECT_EQ(shown.lookupView()->renderer(), renderer);
    EXPECT_EQ(renderer->wrapCount(), wraps);
}

}  // namespace
}  // namespace mivor::ui::search_test
