// The dictionary dialog on "Bis später": word choice and modes, the six
// rules of its article area, copy, "Open in Search", its sizes.

#include "ui/dictionary/dict_dialog.h"

#include "ui/dictionary/article_wrap.h"

#include "ui/common/selectable_text.h"
#include "ui/dictionary/search_source_slider.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/notifiers.h"
#include "ui/foundation/snack_bar_host.h"
#include "ui/speech/tts_controller.h"
#include "ui/speech/tts_play_button.h"

#include "../common/fake_primary_channel.h"
#include "../common/qt_printers.h"
#include "../common/scripted_backend_client.h"
#include "../support/fake_audio_player.h"
#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

// The dictionary pairs German with English, matching the deck languages that config sets, so the
// dialog offers it.
dict::v1::Dictionary dialogDictionary(const std::string& uuid, const std::string& name) {
    dict::v1::Dictionary result;
    result.set_dictionary_uuid(uuid);
    result.set_name(name);
    result.set_source_language("deu");
    result.set_target_language("eng");
    return result;
}

// Builds one article per body, keeping their order.
dict::v1::ArticleList bodyArticles(std::vector<std::string> bodies) {
    dict::v1::ArticleList list;
    for (const std::string& body : bodies) {
        list.add_articles()->set_body(body);
    }
    return list;
}

// The window is shown at 1280×1000, which the height test relies on. The snack bar host is tied to
// InfoNotifier through the key, so copy notices land on m_host, and the primary clipboard goes to
// a fake channel that records what it is sent.
class DictDialogTest : public testing::Test {
protected:
    DictDialogTest() {
        m_window.resize(1280, 1000);
        m_window.show();
        m_key->attach(m_host);
        InfoNotifier::install(m_key);
        PrimaryClipboard::setChannel(m_channel);
    }

    // The dialog is destroyed first, so it never outlives the notifier and clipboard hooks that
    // are cleared after it.
    ~DictDialogTest() override {
        m_dialog.reset();
        InfoNotifier::install(nullptr);
        PrimaryClipboard::setChannel(nullptr);
    }

    // Each callback appends a readable event to m_events, so a test can compare the exact order of
    // calls. By default there are two dictionaries, d1 and d2.
    DictDialogConfig config(std::string phraseText, std::string lookupKey,
                            std::vector<dict::v1::Dictionary> dictionaries = {dialogDictionary("d1", "Duden"),
                                                                              dialogDictionary("d2", "Beolingus")}) {
        DictDialogConfig result;
        result.phraseText = std::move(phraseText);
        result.initialLookupKey = std::move(lookupKey);
        result.lookupState = m_state;
        result.dictionaries = std::move(dictionaries);
        result.deckLanguage = "deu";
        result.targetLanguages = {"eng"};
        result.onRetry = [this](bool phrase) { m_events.push_back(phrase ? "retry phrase" : "retry word"); };
        result.onPhraseMode = [this] { m_events.push_back("phraseMode"); };
        result.onWordMode = [this] { m_events.push_back("wordMode"); };
        result.onWordSelected = [this](const std::string& key) { m_events.push_back("word " + key); };
        result.onDictionarySelected = [this](const dict::v1::Dictionary& d, const std::string& query) {
            m_events.push_back("dictionary " + d.dictionary_uuid() + " " + query);
        };
        return result;
    }

    // Replaces any dialog opened before and settles the event loop, so layout and the first state
    // are applied before the test asserts.
    DictDialog& open(DictDialogConfig values) {
        m_dialog = std::make_unique<DictDialog>(std::move(values), nullptr, &m_window);
        m_dialog->show();
        test::settle();
        return *m_dialog;
    }

    QWidget m_window;
    // The host is created with m_window as its parent. It is declared after m_window, so the
    // window already exists when the host is built.
    SnackBarHost* m_host = new SnackBarHost(&m_window);
    std::shared_ptr<SnackBarHostKey> m_key = std::make_shared<SnackBarHostKey>();
    std::shared_ptr<test::FakePrimaryChannel> m_channel = std::make_shared<test::FakePrimaryChannel>();
    // The shared lookup state that the dialog watches. Tests call set on it to drive the article
    // area, and the default state shows the loading face.
    std::shared_ptr<DictLookupStateValue> m_state = std::make_shared<DictLookupStateValue>(DictLookupState{});
    std::vector<std::string> m_events;
    std::unique_ptr<DictDialog> m_dialog;
};

// "Bis später" gives two word buttons. The key matches the second button, which alone is marked
// chosen, and nothing is reported while the dialog opens.
TEST_F(DictDialogTest, TheTappedWordIsChosenAtStartWithoutCallbacks) {
    DictDialog& dialog = open(config("Bis später", "später"));
    EXPECT_EQ(dialog.selectedKey(), "später");
    EXPECT_EQ(dialog.lastWordKey(), std::optional<std::string>("später"));
    EXPECT_FALSE(dialog.isPhraseMode());
    EXPECT_EQ(dialog.selectedDictionaryUuid(), std::optional<std::string>("d1"));
    ASSERT_EQ(dialog.wordButtons().size(), 2u);
    EXPECT_EQ(dialog.wordButtons()[1]->text(), QStringLiteral("später"));
    EXPECT_TRUE(dialog.wordButtons()[1]->property("chosen").toBool());
    EXPECT_FALSE(dialog.wordButtons()[0]->property("chosen").toBool());
    EXPECT_TRUE(m_events.empty());
}

// A key that matches no word falls back to the first word but does not count as a chosen word, so
// the switch has nothing to return to.
TEST_F(DictDialogTest, AnUnknownKeyChoosesTheFirstWordAndLeavesTheLastWordUnset) {
    DictDialog& dialog = open(config("Bis später", "Abend"));
    EXPECT_EQ(dialog.selectedKey(), "Bis");
    EXPECT_EQ(dialog.lastWordKey(), std::nullopt);
    EXPECT_TRUE(m_events.empty());
}

// "!!" gives no word, so no index is selected and the word-mode query is empty. Once in phrase
// mode, asking for word mode again changes nothing and reports nothing, so only "phraseMode" is
// recorded.
TEST_F(DictDialogTest, APhraseWithoutWordsHasNoWordToReturnTo) {
    DictDialog& dialog = open(config("!!", ""));
    EXPECT_EQ(dialog.selectedIndex(), -1);
    EXPECT_EQ(dialog.activeQuery(), "");
    dialog.chooseMode(true);
    EXPECT_EQ(dialog.activeQuery(), "!!");
    dialog.chooseMode(false);
    EXPECT_TRUE(dialog.isPhraseMode());
    EXPECT_TRUE(dialog.phraseSegment()->isChecked());
    EXPECT_EQ(m_events, (std::vector<std::string>{"phraseMode"}));
}

// In phrase mode every word button shows as chosen. A tap then reports the word first and the mode
// change after it.
TEST_F(DictDialogTest, TappingAWordInPhraseModeSelectsItThenLeavesPhraseMode) {
    DictDialog& dialog = open(config("Bis später", "später"));
    QTest::mouseClick(dialog.phraseSegment(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isPhraseMode());
    EXPECT_TRUE(dialog.wordButtons()[0]->property("chosen").toBool());
    EXPECT_TRUE(dialog.wordButtons()[1]->property("chosen").toBool());

    QTest::mouseClick(dialog.wordButtons()[0], Qt::LeftButton);
    EXPECT_EQ(m_events, (std::vector<std::string>{"phraseMode", "word Bis", "wordMode"}));
    EXPECT_EQ(dialog.activeQuery(), "Bis");
    EXPECT_TRUE(dialog.wordSegment()->isChecked());

    // A tap in word mode tells the word only.
    m_events.clear();
    // Index 2 reaches "später", which is the second word button, so tapWord does not count in
    // button order.
    dialog.tapWord(2);
    EXPECT_EQ(m_events, (std::vector<std::string>{"word später"}));
}

// "Abend" leaves no last word, so the tap on "später" is what sets it. Asking for phrase mode
// while already in it reports nothing.
TEST_F(DictDialogTest, TheSwitchReturnsToTheLastChosenWord) {
    DictDialog& dialog = open(config("Bis später", "Abend"));
    dialog.tapWord(2);
    dialog.chooseMode(true);
    m_events.clear();
    dialog.chooseMode(true);
    EXPECT_TRUE(m_events.empty());
    QTest::mouseClick(dialog.wordSegment(), Qt::LeftButton);
    EXPECT_EQ(m_events, (std::vector<std::string>{"word später", "wordMode"}));
    EXPECT_EQ(dialog.selectedKey(), "später");
}

// There is one lookup button per dictionary, with no deck or grep buttons. In phrase mode the
// chosen dictionary is reported with the whole phrase as its query.
TEST_F(DictDialogTest, ChoosingADictionaryTellsTheActiveQueryAndMovesTheHighlight) {
    DictDialog& dialog = open(config("Bis später", "später"));
    ASSERT_NE(dialog.slider(), nullptr);
    ASSERT_EQ(dialog.slider()->lookupButtons().size(), 2u);
    EXPECT_EQ(dialog.slider()->deckButton(), nullptr);
    EXPECT_TRUE(dialog.slider()->grepButtons().empty());
    EXPECT_TRUE(dialog.slider()->lookupButtons()[0]->highlighted());

    dialog.chooseMode(true);
    dialog.slider()->lookupButtons()[1]->click();
    EXPECT_EQ(m_events.back(), "dictionary d2 Bis später");
    EXPECT_EQ(dialog.selectedDictionaryUuid(), std::optional<std::string>("d2"));
    EXPECT_TRUE(dialog.slider()->lookupButtons()[1]->highlighted());
    EXPECT_FALSE(dialog.slider()->lookupButtons()[0]->highlighted());
}

// --- The article area --------------------------------------------------------------

struct AreaRow {
    const char* name;
    bool dictionaries;
    DictLookupState state;
    bool phraseMode;
    DictDialog::AreaFace face;
    QString text;
    friend void PrintTo(const AreaRow& row, std::ostream* os) { *os << row.name; }
};

// Inherits the dialog fixture, so each row gets the same window, hooks and event log.
class DictDialogAreaTest : public DictDialogTest, public testing::WithParamInterface<AreaRow> {};

// "später" has a real article and "Bis" only white space, while the phrase "Bis später" has no
// entry at all.
app::ArticleMap found() {
    return {{"später", bodyArticles({"später: later"})}, {"Bis", bodyArticles({"  \n "})}};
}

// The state is set before the dialog opens, so the face comes from the first state read. The
// slider exists exactly when there are dictionaries.
TEST_P(DictDialogAreaTest, TheFirstRuleThatAppliesDecides) {
    const AreaRow& row = GetParam();
    m_state->set(row.state);
    DictDialog& dialog = open(config("Bis später", "später",
                                     row.dictionaries ? std::vector<dict::v1::Dictionary>{dialogDictionary("d1", "Duden")}
                                                      : std::vector<dict::v1::Dictionary>{}));
    if (row.phraseMode) {
        dialog.chooseMode(true);
    }
    EXPECT_EQ(dialog.areaFace(), row.face);
    EXPECT_EQ(dialog.areaText(), row.text);
    EXPECT_EQ(dialog.slider() == nullptr, !row.dictionaries);
}

const QString kSetLanguages =
    QStringLiteral("Dictionaries become available once you set source and target languages for this deck.");
const QString kNoneForTheDeck = QStringLiteral("No dictionaries available for this deck.");

// A true second flag gives the awaiting face even when articles are present, and a true third flag
// gives the failed face over articles. A missing map means loading, a body that is only white
// space counts as no article, and phrase mode looks up the phrase key, which found() lacks.
INSTANTIATE_TEST_SUITE_P(
    Rows, DictDialogAreaTest,
    testing::Values(
        AreaRow{"NoDictionariesBeatsAll", false, DictLookupState{found(), true, true}, false,
                DictDialog::AreaFace::noDictionaries, kNoneForTheDeck},
        AreaRow{"Awaiting", true, DictLookupState{found(), true, true}, false, DictDialog::AreaFace::awaitingRequest,
                QStringLiteral("Press a dictionary button to look up this phrase.")},
        AreaRow{"Loading", true, DictLookupState{std::nullopt, false, false}, false, DictDialog::AreaFace::loading,
                QString()},
        AreaRow{"FailureBeatsArticles", true, DictLookupState{found(), false, true}, false,
                DictDialog::AreaFace::failed, QString()},
        AreaRow{"BlankBodyIsNoArticle", true, DictLookupState{app::ArticleMap{{"später", bodyArticles({" \t"})}}, false,
                                                                              false},
                false, DictDialog::AreaFace::noArticle, QStringLiteral("No article found for this word.")},
        AreaRow{"PhraseKeyMissing", true, DictLookupState{found(), false, false}, true,
                DictDialog::AreaFace::noArticle, QStringLiteral("No article found for this word.")},
        AreaRow{"Article", true, DictLookupState{found(), false, false}, false, DictDialog::AreaFace::article,
                QString()}),
    [](const testing::TestParamInfo<AreaRow>& row) { return std::string(row.param.name); });

struct NoDictionariesRow {
    const char* name;
    std::string deckLanguage;
    std::vector<std::string> targetLanguages;
    QString text;
};

void PrintTo(const NoDictionariesRow& row, std::ostream* out) {
    *out << row.name;
}

// Inherits the dialog fixture; the rows vary only the deck languages.
class DictDialogNoDictionariesTest : public DictDialogTest, public testing::WithParamInterface<NoDictionariesRow> {};

// Only a deck that lacks a language is told to set its languages; a deck
// with both has simply no dictionaries (none offered, or the list could not
// be fetched).
TEST_P(DictDialogNoDictionariesTest, TheTextSaysWhatTheDeckLacks) {
    // The config has no dictionaries, and each row overrides the deck languages that config sets
    // by default.
    const NoDictionariesRow& row = GetParam();
    DictDialogConfig values = config("Bis später", "später", {});
    values.deckLanguage = row.deckLanguage;
    values.targetLanguages = row.targetLanguages;
    DictDialog& dialog = open(std::move(values));
    EXPECT_EQ(dialog.areaFace(), DictDialog::AreaFace::noDictionaries);
    EXPECT_EQ(dialog.areaText(), row.text);
}

INSTANTIATE_TEST_SUITE_P(
    Decks, DictDialogNoDictionariesTest,
    testing::Values(NoDictionariesRow{"BothLanguagesSet", "deu", {"eng"}, kNoneForTheDeck},
                    NoDictionariesRow{"NoSourceLanguage", "", {"eng"}, kSetLanguages},
                    NoDictionariesRow{"NoTargetLanguages", "deu", {}, kSetLanguages},
                    NoDictionariesRow{"NoLanguages", "", {}, kSetLanguages}),
    [](const testing::TestParamInfo<NoDictionariesRow>& row) { return std::string(row.param.name); });

// The face changes on each set without reopening the dialog. Each retry reports the mode at the
// press, word first and then phrase. The final articles are keyed by the phrase, which matches the
// phrase mode still active, and the short body appears unchanged.
TEST_F(DictDialogTest, TheAreaFollowsEveryChangeOfTheLookupState) {
    DictDialog& dialog = open(config("Bis später", "später"));
    EXPECT_EQ(dialog.areaFace(), DictDialog::AreaFace::loading);
    m_state->set(DictLookupState{std::nullopt, false, true});
    EXPECT_EQ(dialog.areaFace(), DictDialog::AreaFace::failed);
    dialog.retryButton()->click();
    dialog.chooseMode(true);
    dialog.retryButton()->click();
    EXPECT_EQ(m_events, (std::vector<std::string>{"retry word", "phraseMode", "retry phrase"}));

    m_state->set(DictLookupState{app::ArticleMap{{"Bis später", bodyArticles({"Bis später: see you"})}}, false, false});
    EXPECT_EQ(dialog.areaFace(), DictDialog::AreaFace::article);
    EXPECT_EQ(dialog.articleView()->toPlainText(), QStringLiteral("Bis später: see you"));
}

// The 600-letter run is longer than the 200-column cap, so the body must wrap into more than two
// lines. The expected text comes from the same column count and wrap at the viewport width, joined
// by line feeds, so the view holds only the first article's wrapped lines and "second" does not
// appear.
TEST_F(DictDialogTest, TheArticleIsWrappedAtTheViewportWidthWithBothScrollBarsOn) {
    const std::string body = "Haus, das: " + std::string(40, 'x') + " " + std::string(600, 'w') + " ende";
    m_state->set(DictLookupState{app::ArticleMap{{"später", bodyArticles({body, "second"})}}, false, false});
    DictDialog& dialog = open(config("Bis später", "später"));
    QPlainTextEdit* text = dialog.articleView();
    EXPECT_EQ(text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(text->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    const int columns = computeMaxCols(text->font(), QString::fromStdString(body), text->viewport()->width());
    QStringList expected;
    for (const WrappedLine& line : wrapArticleBody(QString::fromStdString(body), columns).lines) {
        expected << line.text;
    }
    EXPECT_EQ(text->toPlainText(), expected.join(QLatin1Char('\n')));
    EXPECT_GT(expected.size(), 2);
}

// The copy button copies the word-mode query and posts "Word copied.". In phrase mode the phrase
// also goes to the primary channel. Its notice may still be queued behind the first one or may
// already be showing, and the sum counts it exactly once either way.
TEST_F(DictDialogTest, CopyTakesTheTextOfTheModeAtThePress) {
    DictDialog& dialog = open(config("Bis später", "später"));
    QTest::mouseClick(dialog.copyButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("später"));
    EXPECT_EQ(m_host->currentText(), QStringLiteral("Word copied."));

    dialog.chooseMode(true);
    dialog.copyActiveQuery();
    test::settle();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Bis später"));
    EXPECT_EQ(m_channel->sent.back(), QStringLiteral("Bis später"));
    EXPECT_EQ(m_host->queuedCount() + (m_host->currentText() == QStringLiteral("Phrase copied.") ? 1 : 0), 1u);
}

// Six tenths of 1000 is 600. Six tenths of 200 is 120, which is raised to the 150 floor. The
// static articleAreaHeightFor gives the same numbers without a dialog.
TEST_F(DictDialogTest, TheAreaAsksForSixTenthsOfTheWindowAndAtLeast150) {
    EXPECT_EQ(open(config("Bis später", "später")).articleAreaHeight(), 600);
    m_window.resize(1280, 200);
    test::settle();
    EXPECT_EQ(m_dialog->articleAreaHeight(), 150);
    EXPECT_EQ(DictDialog::articleAreaHeightFor(1000), 600);
    EXPECT_EQ(DictDialog::articleAreaHeightFor(200), 150);
}

// Escape hides the dialog.
TEST_F(DictDialogTest, ControlsCarryTheirToolTipsAndTheSpeechSlotStaysEmpty) {
    DictDialog& dialog = open(config("Bis später", "später"));
    EXPECT_EQ(dialog.openInSearchButton()->toolTip(), QStringLiteral("Open in Search"));
    EXPECT_EQ(dialog.externalSourcesButton()->toolTip(), QStringLiteral("Open in external sources"));
    EXPECT_EQ(dialog.copyButton()->toolTip(), QStringLiteral("Copy"));
    EXPECT_EQ(dialog.wordSegment()->toolTip(), QStringLiteral("Look up a single word or the whole phrase"));
    // Without a speech controller the slot stays empty.
    EXPECT_EQ(dialog.speechButton(), nullptr);
    EXPECT_EQ(dialog.speechSlot()->width(), 0);

    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
}

// The dialog is reset at the end because the fixture destroys it only after client and speech have
// gone out of scope, and speech is used through a raw pointer.
TEST_F(DictDialogTest, TheSpeechButtonSpeaksTheActiveQueryInTheDecksLanguage) {
    test::ScriptedBackendClient client;
    TtsController speech(client, std::make_unique<test::FakeAudioPlayer>());
    DictDialogConfig values = config("Bis später", "später");
    values.ttsController = &speech;
    DictDialog& dialog = open(std::move(values));
    ASSERT_NE(dialog.speechButton(), nullptr);
    EXPECT_EQ(dialog.speechButton()->text(), QStringLiteral("später"));
    EXPECT_EQ(dialog.speechButton()->language(), QStringLiteral("deu"));
    EXPECT_TRUE(dialog.speechButton()->shown());
    dialog.chooseMode(true);
    EXPECT_EQ(dialog.speechButton()->text(), QStringLiteral("Bis später"));
    m_dialog.reset();
}

// Two states are equal only when article keys, article bodies, the presence of a map and both
// flags all agree.
TEST(DictLookupStateTest, StatesCompareTheirArticlesByContent) {
    const DictLookupState a{app::ArticleMap{{"k", bodyArticles({"x"})}}, false, false};
    EXPECT_EQ(a, (DictLookupState{app::ArticleMap{{"k", bodyArticles({"x"})}}, false, false}));
    EXPECT_NE(a, (DictLookupState{app::ArticleMap{{"k", bodyArticles({"y"})}}, false, false}));
    EXPECT_NE(a, (DictLookupState{app::ArticleMap{{"j", bodyArticles({"x"})}}, false, false}));
    EXPECT_NE(a, (DictLookupState{std::nullopt, false, false}));
    EXPECT_NE(a, (DictLookupState{app::ArticleMap{{"k", bodyArticles({"x"})}}, false, true}));
}

// --- Open in Search through the navigator ----------------------------------------------

TEST(DictDialogNavigationTest, OpenInSearchLeavesTheSearchPageDirectlyAboveTheOpener) {
    // Each route becomes a page widget named after its route, so pages can be told apart in the
    // stack.
    AppNavigator navigator(
        [](const RouteSettings& settings) -> std::unique_ptr<Route> {
            return Route::page(RouteSettings{settings.name, NavDirection::forward}, NavDirection::forward,
                               [name = settings.name] {
                                   auto* page = new QWidget;
                                   page->setObjectName(QString::fromStdString(name));
                                   return page;
                               });
        },
        nullptr);
    navigator.resize(800, 600);
    navigator.show();
    ASSERT_TRUE(navigator.showInitialRoute("/opener"));
    QWidget* opener = navigator.currentRoute()->page();

    std::vector<std::string> queries;
    DictDialogConfig values;
    values.phraseText = "Bis später";
    values.initialLookupKey = "später";
    values.lookupState = std::make_shared<DictLookupStateValue>(DictLookupState{});
    // The callback reports the query and pushes the search page on the navigator it is given.
    values.onOpenInSearch = [&queries](AppNavigator* on, std::string query) {
        queries.push_back(query);
        ASSERT_NE(on, nullptr);
        on->pushNamed("/search");
    };
    bool closed = false;
    // The coroutine starts at once and sets closed only when showDictDialog finishes. A depth of 2
    // afterwards shows the dialog sitting on its own route above the opener.
    [](QWidget* context, DictDialogConfig config, bool* done) -> QCoro::Task<void> {
        co_await showDictDialog(context, std::move(config));
        *done = true;
    }(opener, std::move(values), &closed);
    test::settle();
    ASSERT_EQ(navigator.depth(), 2u);
    auto* dialog = navigator.window()->findChild<DictDialog*>();
    ASSERT_NE(dialog, nullptr);

    // After the press the depth is still 2, with /search current and the opener still present, so
    // the search page replaced the dialog's route directly above the opener. The word-mode query
    // "später" is reported, and the dialog's await has finished.
    QTest::mouseClick(dialog->openInSearchButton(), Qt::LeftButton);
    test::settle();
    navigator.finishTransition();
    EXPECT_EQ(queries, (std::vector<std::string>{"später"}));
    EXPECT_TRUE(closed);
    ASSERT_EQ(navigator.depth(), 2u);
    EXPECT_EQ(navigator.currentRouteName(), "/search");
    EXPECT_NE(navigator.routeOfPage(opener), nullptr);
}

}  // namespace
}  // namespace mivor::ui
