// Pictures of the dictionary dialog with a wide article, the external
// sources and the lookup view with highlighted grep lines, in both themes,
// for looking at by eye. Written only when MIVOR_SCREENSHOT_DIR names a
// folder (the Xvfb run sets it); skipped otherwise.

#include "ui/dictionary/dict_dialog.h"
#include "ui/dictionary/external_sources.h"
#include "ui/foundation/app_theme.h"
#include "ui/search/lookup_article_view.h"

#include "../support/screenshots.h"
#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <cstdlib>
#include <memory>
#include <string>

namespace mivor::ui {
namespace {

// A wide sample article with long lines and runs of spaces. The lookup test marks grep ranges on
// its lines by line number, so editing this text moves those highlights.
const std::string kWideArticle =
    "später\n"
    "  [ˈʃpɛːtɐ]\n"
    "  1. adv. later, afterwards: bis später — see you later; zwei Stunden später — two hours later; "
    "früher oder später — sooner or later; ein paar Tage später kam er zurück, müde und hungrig.\n"
    "  2. adj. (comparative of spät) later, subsequent: zu einem späteren Zeitpunkt — at a later date\n"
    "     Beispiel:    Wir sprechen später    darüber.   (a line with runs of spaces stays whole)\n"
    "     Formen:  später | am spätesten | späterer | spätere | späteres | späteren | spätestem | spätester | "
    "spätestes | spätesten — this table line runs past the width and scrolls sideways\n"
    "  Siehe auch: spät, Spätzünder, Spätsommer, verspätet, Verspätung, spätestens, Spätlese, Spätschicht\n"
    "  Herkunft: mittelhochdeutsch spæte, althochdeutsch spāto\n"
    "\n"
    "  Wendungen:\n"
    "    - bis später!\n"
    "    - später einmal\n"
    "    - nicht später als morgen\n";

class DictionaryScreenshotTest : public test::ScreenshotTest {
protected:
    // Joins the folder with the name and a theme suffix. For example, external_sources in dark
    // mode gives <m_folder>/external_sources_dark.png.
    QString path(const QString& name, ThemeMode mode) const {
        return QStringLiteral("%1/%2_%3.png")
            .arg(m_folder, name, mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light"));
    }

    // Sets both the app's theme mode and the application palette. Call it before any widget of a
    // loop pass is built, so the new widgets pick up both.
    static void useTheme(ThemeMode mode) {
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
    }
};

// Only the fields the dialog shows are set. The source language is always deu.
dict::v1::Dictionary shotDictionary(const std::string& uuid, const std::string& name, const std::string& target) {
    dict::v1::Dictionary result;
    result.set_dictionary_uuid(uuid);
    result.set_name(name);
    result.set_source_language("deu");
    result.set_target_language(target);
    return result;
}

TEST_F(DictionaryScreenshotTest, DictDialogWithAWideArticle) {
    // Each pass builds its own window and dialog, so nothing painted in the light pass carries
    // over into the dark one.
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        useTheme(mode);
        QWidget window;
        window.resize(1280, 800);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        dict::v1::ArticleList list;
        list.add_articles()->set_body(kWideArticle);
        DictDialogConfig config;
        config.phraseText = "Bis später, mein Freund!";
        config.initialLookupKey = "später";
        // The shared state starts with an ArticleMap that already maps the initial key to the list
        // holding the wide article. Both bool fields are left false.
        config.lookupState = std::make_shared<DictLookupStateValue>(
            DictLookupState{app::ArticleMap{{"später", list}}, false, false});
        config.deckLanguage = "deu";
        config.targetLanguages = {"eng"};
        config.dictionaries = {shotDictionary("d1", "Duden Universal", "eng"), shotDictionary("d2", "Beolingus", "eng"),
                               shotDictionary("d3", "Wiktionary", "eng")};
        DictDialog dialog(std::move(config), nullptr, &window);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // settle lets layout and pending paint events finish, so grab captures the final state
        // rather than a half-laid-out dialog.
        test::settle();
        // grab renders the dialog to a pixmap. save returns false when the file cannot be written,
        // and the EXPECT reports that.
        EXPECT_TRUE(dialog.grab().save(path(QStringLiteral("dict_dialog_wide_article"), mode)));
    }
}

TEST_F(DictionaryScreenshotTest, ExternalSources) {
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        useTheme(mode);
        // The targets include the source language itself, so the picture shows a Wiktionary row
        // for deu but no Translate row for it.
        ExternalSourcesDialog dialog(QStringLiteral("zu Hause"), "deu", {"fra", "eng", "deu"});
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        test::settle();
        EXPECT_TRUE(dialog.grab().save(path(QStringLiteral("external_sources"), mode)));
    }
}

TEST_F(DictionaryScreenshotTest, LookupViewWithGrepHighlights) {
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        useTheme(mode);
        QWidget window;
        window.resize(900, 600);
        auto* layout = new QVBoxLayout(&window);
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        // The scroll area's own horizontal bar is off. A separate bar below it is handed to the
        // article view through values.horizontalScrollBar, so long lines scroll sideways there.
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* page = new QWidget;
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setAlignment(Qt::AlignTop);
        scroll->setWidget(page);
        auto* sideways = new QScrollBar(Qt::Horizontal);
        layout->addWidget(scroll, 1);
        layout->addWidget(sideways);

        // Each tuple is a line number and the start and end of one match on that line. The vector
        // is shared with the view through values.highlightedLines.
        auto lines = std::make_shared<std::vector<dict::v1::GrepMatchedLine>>();
        for (const auto& [number, start, end] :
             std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>>{{2, 29, 39}, {6, 14, 18}}) {
            dict::v1::GrepMatchedLine line;
            line.set_line_number(number);
            auto* match = line.add_grep_matches();
            match->set_start(start);
            match->set_end(end);
            lines->push_back(line);
        }
        dict::v1::Article article;
        article.set_article_uuid("a1");
        article.set_body(kWideArticle);
        LookupArticleValues values;
        values.query = QStringLiteral("später");
        values.article = article;
        values.highlightedLines = lines;
        values.horizontalScrollBar = sideways;
        pageLayout->addWidget(new LookupArticleSearchResults(values, false));
        // The window is shown only after the article view is added, so the first layout already
        // includes it.
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        test::settle();
        EXPECT_TRUE(window.grab().save(path(QStringLiteral("lookup_article_view"), mode)));
    }
}

}  // namespace
}  // namespace mivor::ui
