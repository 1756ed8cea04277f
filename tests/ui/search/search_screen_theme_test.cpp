// The search screen at a live switch of the theme: an article opened from a
// grep, with its matches highlighted, looks after the switch as the same
// article opened in that theme.

#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_theme.h"
#include "ui/search/grep_search_results.h"
#include "ui/search/lookup_article_view.h"

#include "../support/screenshots.h"
#include "search_screen_fixture.h"

#include <QImage>
#include <QStringList>
#include <QVariantAnimation>

#include <string>
#include <vector>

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

// The grep of `query` in the one article: each line that holds it, with
// every place it is found.
app::DictGrepResponse grepAnswer(const QString& query) {
    dict::v1::GrepArticle article;
    article.set_article_uuid(kArticleUuid);
    article.set_title(kTitle);
    std::vector<app::GrepMatchGroup> groups;
    const QStringList lines = QString::fromUtf8(kBody).split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        dict::v1::GrepMatchedLine matched;
        matched.set_line_number(static_cast<std::uint32_t>(n));
        matched.set_line_text(lines[n].toStdString());
        for (qsizetype at = lines[n].indexOf(query); at >= 0;
             at = lines[n].indexOf(query, at + query.size())) {
            auto* match = matched.add_grep_matches();
            match->set_start(static_cast<std::uint32_t>(at));
            match->set_end(static_cast<std::uint32_t>(at + query.size()));
        }
        if (matched.grep_matches_size() == 0) {
            continue;
        }
        *article.add_grep_matched_lines() = matched;
        groups.push_back({matched.line_text(),
                          {matched.grep_matches().begin(), matched.grep_matches().end()},
                          {{kArticleUuid, kTitle}}});
    }
    app::DictGrepResponse answer;
    answer.success = true;
    answer.grepResponse.emplace();
    answer.grepResponse->set_dictionary_uuid(kDictionary);
    answer.grepResponse->set_query(query.toStdString());
    *answer.grepResponse->add_grep_articles() = article;
    answer.matchGroups = groups;
    answer.sortedGrepArticles = std::vector<dict::v1::GrepArticle>{article};
    return answer;
}

class SearchThemeSwitchTest : public SearchScreenTest {
protected:
    SearchThemeSwitchTest() {
        appThemeMode().set(ThemeMode::light);
        m_world.dictionaries = {Model::makeDictionary(kDictionary, "Alpha")};
        m_client.answerWith(
            [this](const app::ToWorker& request) -> std::optional<ScriptedBackendClient::Outcome> {
                app::FromWorker response = m_world.respond(request);
                if (const auto* grep = request.getIf<app::DictGrepRequest>()) {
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
                    out.articles.emplace().emplace_back(kTitle, found);
                }
                return ScriptedBackendClient::Outcome(response);
            });
    }

    ~SearchThemeSwitchTest() override {
        m_window.reset();
        m_applier.reset();
        appThemeMode().set(ThemeMode::light);
    }

    // A search screen on "run" that greps the dictionary and opens the
    // article from its first matched line.
    SearchScreen& openTheArticle() {
        SearchScreen& shown = push("run");
        if (!m_applier) {
            m_applier = std::make_unique<ThemeApplier>(m_window->scope());
        }
        shown.onGrepSourceSelected(kDictionary);
        settle();
        EXPECT_NE(shown.grepCards(), nullptr);
        if (shown.grepCards() != nullptr && !shown.grepCards()->cards().empty()) {
            shown.grepCards()->activate(0, QStringLiteral("a0"));
            settle();
        }
        EXPECT_NE(shown.lookupView()->renderer(), nullptr);
        return shown;
    }

    // Sets the theme as the drawer's switch does and lets its fade end.
    void switchTheme(ThemeMode mode) {
        appThemeMode().set(mode);
        if (QVariantAnimation* fade = m_applier->runningFade()) {
            fade->setCurrentTime(fade->duration());
        }
        settle();
    }

    static QImage picture(const SearchScreen& shown) {
        return shown.lookupView()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    static void expectSame(const QImage& live, const QImage& fresh, const char* what) {
        ASSERT_EQ(live.size(), fresh.size()) << what;
        int differing = 0;
        for (int y = 0; y < live.height(); ++y) {
            for (int x = 0; x < live.width(); ++x) {
                differing += live.pixel(x, y) != fresh.pixel(x, y) ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0) << what << ": pixels unlike the fresh picture";
        if (differing != 0) {
            if (const std::optional<QString> folder = test::screenshotFolder()) {
                const QString name = QStringLiteral("%1/search_article_switch_%2")
                                         .arg(*folder, QString::fromUtf8(what));
                live.save(name + QStringLiteral("_live.png"));
                fresh.save(name + QStringLiteral("_fresh.png"));
            }
        }
    }

    std::unique_ptr<ThemeApplier> m_applier;
};

TEST_F(SearchThemeSwitchTest, AnOpenedArticlesHighlightsTakeTheNewThemeBothWays) {
    SearchScreen& shown = openTheArticle();
    ArticleBodyRenderer* renderer = shown.lookupView()->renderer();
    ASSERT_NE(renderer, nullptr);
    ASSERT_TRUE(renderer->values().highlightedLines);
    ASSERT_EQ(renderer->values().highlightedLines->size(), 5U);
    const int wraps = renderer->wrapCount();
    const QImage freshLight = picture(shown);

    switchTheme(ThemeMode::dark);
    const QImage liveDark = picture(shown);
    switchTheme(ThemeMode::light);
    const QImage liveLight = picture(shown);
    // The switches recoloured the article in place.
    EXPECT_EQ(shown.lookupView()->renderer(), renderer);
    EXPECT_EQ(renderer->wrapCount(), wraps);

    switchTheme(ThemeMode::dark);
    const QImage freshDark = picture(openTheArticle());
    // Otherwise the comparison below would say nothing.
    ASSERT_NE(freshDark, freshLight);
    expectSame(liveDark, freshDark, "dark");
    expectSame(liveLight, freshLight, "light");
}

}  // namespace
}  // namespace mivor::ui::search_test
