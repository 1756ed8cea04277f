/*
 * Checks how external search links are built and opened. buildExternalSourceLinks turns a text, a
 * source language code and target codes into an ordered list of label-and-URL pairs.
 * encodeUriComponent escapes the text inside every URL, and isAllowedExternalUrl decides which
 * URLs may open. ExternalSourcesDialog shows one button per link and opens it through an injected
 * opener. A refusal or a throw from the opener goes to the snack bar installed through
 * ErrorNotifier, and the dialog stays open. A dialog made without languages waits until
 * setLanguages supplies them.
 */
#include "ui/dictionary/external_sources.h"

#include "ui/common/selectable_text.h"
#include "ui/foundation/notifiers.h"
#include "ui/foundation/snack_bar_host.h"

#include "../common/qt_printers.h"
#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QStringList>
#include <QTest>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace mivor::ui {

// Lets gtest print a mismatched link as {label, url} instead of raw bytes, so a failing EXPECT_EQ
// on whole link lists shows which entry differs.
void PrintTo(const ExternalSourceLink& link, std::ostream* out) {
    *out << "{" << link.label.toStdString() << ", " << link.url.toStdString() << "}";
}

namespace {

using Links = std::vector<ExternalSourceLink>;
using Codes = std::vector<std::string>;

// Keeps only the labels, so a test can check which kinds appear and in what order without spelling
// out every URL.
std::vector<QString> labelsOf(const Links& links) {
    std::vector<QString> labels;
    for (const auto& link : links) {
        labels.push_back(link.label);
    }
    return labels;
}

// The targets are passed as rus, deu, but both Translate and Wiktionary list deu before rus, so
// the output order does not follow the input order. Each kind comes as one block: search,
// translations, encyclopedia, wiktionaries, then Ngram with an English corpus.
TEST(ExternalSourceLinksTest, AFullDeckGetsEveryKindInItsOrder) {
    const Links links = buildExternalSourceLinks(QStringLiteral("Haus"), "eng", {"rus", "deu"});
    EXPECT_EQ(links, (Links{
                         {"Google Search", "https://www.google.com/search?q=Haus"},
                         {"Google Translate (eng → deu)", "https://translate.google.com/m?sl=en&tl=de&q=Haus"},
                         {"Google Translate (eng → rus)", "https://translate.google.com/m?sl=en&tl=ru&q=Haus"},
                         {"Wikipedia", "https://en.wikipedia.org/wiki/Haus"},
                         {"Wiktionary (eng → deu)", "https://de.wiktionary.org/wiki/Haus"},
                         {"Wiktionary (eng → rus)", "https://ru.wiktionary.org/wiki/Haus"},
                         {"Ngram Viewer", "https://books.google.com/ngrams/graph?content=Haus&corpus=eng_us"},
                     }));
}

// deu to deu gets no Translate row but keeps its Wiktionary row. Index 2 is Wikipedia, in the
// source's own language, and the Ngram corpus follows the source language too.
TEST(ExternalSourceLinksTest, ATargetEqualToTheSourceGetsAWiktionaryButNoTranslation) {
    const Links links = buildExternalSourceLinks(QStringLiteral("Haus"), "deu", {"deu", "eng"});
    EXPECT_EQ(labelsOf(links), (std::vector<QString>{"Google Search", "Google Translate (deu → eng)", "Wikipedia",
                                                     "Wiktionary (deu → deu)", "Wiktionary (deu → eng)",
                                                     "Ngram Viewer"}));
    EXPECT_EQ(links[2].url, QStringLiteral("https://de.wikipedia.org/wiki/Haus"));
    EXPECT_EQ(links.back().url, QStringLiteral("https://books.google.com/ngrams/graph?content=Haus&corpus=ger"));
}

TEST(ExternalSourceLinksTest, AnUnknownSourceGetsTheEnglishEncyclopediaAndTheWiktionariesThatExist) {
    // Cherokee has a wiktionary edition and no two-letter code; Abkhazian
    // has a code and no edition.
    const Links links = buildExternalSourceLinks(QStringLiteral("x"), "xxx", {"chr", "abk"});
    // With an unknown source there is no Translate row and no Ngram row, and abk drops out because
    // it has no wiktionary edition.
    EXPECT_EQ(links, (Links{{"Google Search", "https://www.google.com/search?q=x"},
                            {"Wikipedia", "https://en.wikipedia.org/wiki/x"},
                            {"Wiktionary (xxx → chr)", "https://chr.wiktionary.org/wiki/x"}}));
}

TEST(ExternalSourceLinksTest, TheTextIsAPercentEncodedUriComponentEverywhere) {
    // A space becomes %20, not +, and non-ASCII text is encoded as UTF-8 bytes, so é gives two
    // escapes.
    EXPECT_EQ(encodeUriComponent(QStringLiteral("a b")), QStringLiteral("a%20b"));
    EXPECT_EQ(encodeUriComponent(QStringLiteral("é")), QStringLiteral("%C3%A9"));
    // Every reserved URL character is escaped, including % itself, so an already-escaped input is
    // encoded again rather than passed through.
    EXPECT_EQ(encodeUriComponent(QStringLiteral("+&/?#%")), QStringLiteral("%2B%26%2F%3F%23%25"));
    EXPECT_EQ(encodeUriComponent(QStringLiteral("Az09-_.!~*'()")), QStringLiteral("Az09-_.!~*'()"));
    // Each built link must embed the same encoded text and must also pass the allow check, so the
    // builder never produces a URL the dialog would refuse.
    for (const auto& link : buildExternalSourceLinks(QStringLiteral("zu Hause é"), "deu", {"eng"})) {
        EXPECT_TRUE(link.url.contains(QStringLiteral("zu%20Hause%20%C3%A9"))) << link.url.toStdString();
        EXPECT_TRUE(isAllowedExternalUrl(link.url)) << link.url.toStdString();
    }
    // An empty text still gives every link, with an empty q.
    EXPECT_EQ(buildExternalSourceLinks(QString(), "eng", {}).front().url,
              QStringLiteral("https://www.google.com/search?q="));
}

// A wiktionary host with a three-letter subdomain is accepted, while an unknown wikipedia
// subdomain is not, so subdomains are matched against a list rather than by pattern.
TEST(ExternalSourceLinksTest, OnlyStrictHttpsToTheFixedHostsMayOpen) {
    EXPECT_TRUE(isAllowedExternalUrl(QStringLiteral("https://chr.wiktionary.org/wiki/x")));
    // Refused cases: plain http, another host, a known host used as a prefix of another, userinfo,
    // a non-default port, a raw space, and non-http schemes.
    for (const char* refused : {"http://www.google.com/search?q=x", "https://evil.example/search?q=x",
                                "https://www.google.com.evil.example/", "https://zz.wikipedia.org/wiki/x",
                                "https://user@www.google.com/", "https://www.google.com:444/", "javascript:alert(1)",
                                "https://www.google.com/search?q=a b", "file:///etc/passwd"}) {
        EXPECT_FALSE(isAllowedExternalUrl(QString::fromUtf8(refused))) << refused;
    }
}

// m_window is declared before m_host, so it exists when m_host's initializer parents the snack bar
// host to it and deletes the host with it. The key is attached to that host and installed, so
// dialog failures show up in m_host->currentText().
class ExternalSourcesDialogTest : public testing::Test {
protected:
    ExternalSourcesDialogTest() {
        m_window.resize(600, 500);
        m_key->attach(m_host);
        ErrorNotifier::install(m_key);
    }
    // Uninstalls the notifier so that a later test does not report into a host that has already
    // been destroyed.
    ~ExternalSourcesDialogTest() override { ErrorNotifier::install(nullptr); }

    QWidget m_window;
    SnackBarHost* m_host = new SnackBarHost(&m_window);
    std::shared_ptr<SnackBarHostKey> m_key = std::make_shared<SnackBarHostKey>();
};

TEST_F(ExternalSourcesDialogTest, ARowOpensItsExactUrlAndAFailureStaysInTheDialog) {
    std::vector<QByteArray> opened;
    bool answer = true;
    // The opener records the encoded URL and returns answer, so the test can flip between success
    // and refusal without making a new dialog.
    ExternalSourcesDialog dialog(QStringLiteral("zu Hause"), "deu", {"eng"},
                                 [&](const QUrl& url) {
                                     opened.push_back(url.toEncoded());
                                     return answer;
                                 },
                                 &m_window);
    dialog.show();
    const auto rows = dialog.findChildren<QPushButton*>(QStringLiteral("externalSourceLink"));
    // deu with the single target eng gives five rows: Search, Translate, Wikipedia, Wiktionary,
    // Ngram.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[1]->text(), QStringLiteral("Google Translate (deu → eng)"));

    QTest::mouseClick(rows[1], Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    // The click opens exactly the built URL, with the space in "zu Hause" sent as %20. On success
    // nothing is shown in the snack bar.
    EXPECT_EQ(opened[0], QByteArray("https://translate.google.com/m?sl=de&tl=en&q=zu%20Hause"));
    EXPECT_EQ(m_host->currentText(), QString());

    answer = false;
    // openLink(0) reaches the opener directly, without a click. settle lets the queued snack bar
    // message arrive before the text is read.
    dialog.openLink(0);
    test::settle();
    EXPECT_EQ(m_host->currentText(), QStringLiteral("Could not open link"));
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(ExternalSourcesDialogTest, AThrowingOpenerIsReportedLikeARefusal) {
    ExternalSourcesDialog dialog(QStringLiteral("x"), "eng", {},
                                 [](const QUrl&) -> bool { throw std::runtime_error("no browser"); }, &m_window);
    dialog.show();
    dialog.openLink(0);
    test::settle();
    EXPECT_EQ(m_host->currentText(), QStringLiteral("Could not open link"));
    EXPECT_TRUE(dialog.isVisible());
}

// Opened before the languages are known, the dialog lists nothing but a
// progress indicator; the languages that come build the links once, and
// later ones change nothing.
TEST_F(ExternalSourcesDialogTest, LinksWaitForTheLanguagesAndAreBuiltOnce) {
    // std::nullopt as languages puts the dialog in its waiting state. openInBrowser is the real
    // opener, but nothing is clicked here.
    ExternalSourcesDialog dialog(QStringLiteral("Haus"), std::nullopt, openInBrowser, &m_window);
    dialog.show();
    test::settle();
    const auto rows = [&dialog] {
        QStringList labels;
        for (QPushButton* row : dialog.findChildren<QPushButton*>(QStringLiteral("externalSourceLink"))) {
            labels.append(row->text());
        }
        return labels;
    };
    auto* loading = dialog.findChild<QWidget*>(QStringLiteral("externalSourcesLoading"));
    ASSERT_NE(loading, nullptr);
    EXPECT_TRUE(loading->isVisible());
    EXPECT_TRUE(dialog.waitsForLanguages());
    EXPECT_TRUE(dialog.links().empty());
    EXPECT_TRUE(rows().isEmpty());

    // setLanguages takes the source code and the target list. The links it builds must equal what
    // buildExternalSourceLinks gives for the same input.
    dialog.setLanguages({"deu", {"eng"}});
    test::settle();
    const std::vector<ExternalSourceLink> built = buildExternalSourceLinks(QStringLiteral("Haus"), "deu", {"eng"});
    EXPECT_FALSE(loading->isVisible());
    EXPECT_FALSE(dialog.waitsForLanguages());
    EXPECT_EQ(dialog.links(), built);
    ASSERT_EQ(rows().size(), 5);
    EXPECT_EQ(rows()[4], QStringLiteral("Ngram Viewer"));

    // A second call with different languages is ignored: both the links and the rows stay as first
    // built.
    dialog.setLanguages({"eng", {}});
    EXPECT_EQ(dialog.links(), built);
    EXPECT_EQ(rows().size(), 5);
}

TEST_F(ExternalSourcesDialogTest, TheTitleIsTheTextOrAnItalicEmptyQuery) {
    struct Row {
        QString text;
        QString title;
        bool italic;
    };
    // Only a truly empty text becomes the italic placeholder. Whitespace and markup are shown as
    // given, with markup displayed literally rather than rendered.
    for (const Row& row : {Row{QStringLiteral("Haus"), QStringLiteral("Haus"), false},
                           Row{QString(), QStringLiteral("(empty query)"), true},
                           Row{QStringLiteral("  "), QStringLiteral("  "), false},
                           Row{QStringLiteral("<b>x</b>"), QStringLiteral("<b>x</b>"), false}}) {
        ExternalSourcesDialog dialog(row.text, "eng", {}, openInBrowser, &m_window);
        auto* title = dialog.findChild<SelectableText*>(QStringLiteral("externalSourcesTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), row.title);
        EXPECT_EQ(title->font().italic(), row.italic);
    }
}

}  // namespace
}  // namespace mivor::ui
