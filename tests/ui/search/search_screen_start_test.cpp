// The search screen while its decks load: what the user types and an
// Enter pressed meanwhile act once the deck is known, the deck's last
// search never replaces the typed query, the query field stays where it
// is when the deck row arrives (or the row above it changes otherwise), and
// the gear pressed before the options can show opens them only while the
// screen stayed on top, and the external sources opened meanwhile list the
// deck's links once its languages came.

#include "ui/search/search_screen.h"

#include "ui/common/phrase_card.h"
#include "ui/decks_common/deck_dropdown.h"
#include "ui/dictionary/external_sources.h"
#include "ui/dictionary/search_source_slider.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_theme.h"
#include "ui/search/search_form.h"
#include "ui/search/search_options_dialog.h"
#include "ui/speech/tts_controller.h"
#include "ui/speech/tts_play_button.h"

#include "../support/fake_audio_player.h"
#include "../support/timed_input.h"
#include "search_screen_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPoint>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QTest>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::ui::search_test {
namespace {

// How Enter is pressed while the decks load.
enum class Enter { none, once, threeTimes, held };

struct StartRow {
    const char* name;
    // Typed while the decks load; empty: nothing.
    QString typed;
    Enter enter;
    // The typed query's 300 ms pause ends before the decks arrive.
    bool pauseEndsFirst;
    // What the field holds and the screen searched once the decks came.
    QString field;
    std::vector<std::string> searched;
};

std::ostream& operator<<(std::ostream& out, const StartRow& row) {
    return out << row.name;
}

// D1's last search is "cat 3"; the decks are held until the test lets
// them go.
class SearchStartTest : public SearchRecordingTest, public testing::WithParamInterface<StartRow> {
protected:
    SearchStartTest() {
        m_world.latestSearchQuery[kD1] = {"cat 3", ""};
        m_hold = is<app::DeckGetAllRequest>;
    }

    void releaseDecks() {
        m_hold = nullptr;
        release(is<app::DeckGetAllRequest>);
    }

    void pressEnter(Enter how) {
        QLineEdit* field = screen().form()->field();
        switch (how) {
            case Enter::none:
                break;
            case Enter::once:
                QTest::keyClick(field, Qt::Key_Return);
                break;
            case Enter::threeTimes:
                for (int i = 0; i < 3; ++i) {
                    QTest::keyClick(field, Qt::Key_Return);
                    settle();
                }
                break;
            case Enter::held:
                m_window->scope()->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(m_window->scope(), test::kUiWaitMs));
                field->setFocus();
                test::holdKeyAt(Qt::Key_Return, 10'000, 1000ms, [](ulong) { test::settle(); },
                                test::Repeats::unmarkedAsOnX11, 500ms, 33ms, test::Delivery::asWindowSystem);
                break;
        }
        settle();
    }

    std::vector<std::string> searchedQueries() const {
        std::vector<std::string> queries;
        for (const auto& search : sent<app::SearchPhrasesRequest>()) {
            queries.push_back(search.query);
        }
        return queries;
    }

    test::ScopedHeldControlKeys m_heldKeys;
};

TEST_P(SearchStartTest, WhatWasTypedWhileTheDecksLoadedActsOnceThen) {
    const StartRow& row = GetParam();
    SearchScreen& shown = open();
    ASSERT_FALSE(shown.selectedDeckUuid().has_value());
    if (!row.typed.isEmpty()) {
        keys(row.typed);
    }
    pressEnter(row.enter);
    if (row.pauseEndsFirst) {
        advance(300ms);
    }
    EXPECT_TRUE(sent<app::SearchPhrasesRequest>().empty());

    releaseDecks();
    advance(300ms);
    EXPECT_EQ(shown.selectedDeckUuid(), kD1);
    EXPECT_EQ(shown.form()->field()->text(), row.field);
    EXPECT_EQ(searchedQueries(), row.searched);
    EXPECT_EQ(shownContents(), row.searched);
    if (row.typed.isEmpty()) {
        return;
    }
    // Recorded once, as a query typed with the deck known is: at the Enter,
    // else after five quiet seconds.
    advance(5s);
    ASSERT_EQ(m_world.historyItems.size(), 1U);
    EXPECT_EQ(m_world.historyItems[0].content, row.typed.toStdString());
    ASSERT_EQ(records("deck").size(), 1U);
    EXPECT_EQ(records("deck")[0].query, row.typed.toStdString());
    EXPECT_EQ(count<app::GetLatestSearchQueryRequest>(), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    DecksHeld, SearchStartTest,
    testing::Values(StartRow{"NothingTypedShowsTheLastSearch", "", Enter::none, true, "cat 3", {"cat 3"}},
                    StartRow{"TypedItsPauseOver", "dog", Enter::none, true, "dog", {"dog"}},
                    StartRow{"TypedWithinItsPause", "dog", Enter::none, false, "dog", {"dog"}},
                    StartRow{"TypedAndEnter", "dog", Enter::once, false, "dog", {"dog"}},
                    StartRow{"TypedAndThreeEnters", "dog", Enter::threeTimes, true, "dog", {"dog"}},
                    StartRow{"TypedAndEnterHeld", "dog", Enter::held, false, "dog", {"dog"}}),
    [](const testing::TestParamInfo<StartRow>& row) { return std::string(row.param.name); });

TEST_F(SearchStartTest, AnInitialQueryIsSearchedWithoutTheLastSearch) {
    m_hold = nullptr;
    open();
    ASSERT_EQ(count<app::GetLatestSearchQueryRequest>(), 1U);
    m_hold = is<app::DeckGetAllRequest>;
    startGuarded(SearchScreen::navigateTo(m_navigator, dependencies(std::string("cat 1"))), "test", "push");
    m_navigator->finishTransition();
    settle();
    SearchScreen& pushed = screen();
    ASSERT_FALSE(pushed.selectedDeckUuid().has_value());

    releaseDecks();
    EXPECT_EQ(pushed.form()->field()->text(), QStringLiteral("cat 1"));
    EXPECT_EQ(shownContents(), std::vector<std::string>{"cat 1"});
    EXPECT_EQ(count<app::GetLatestSearchQueryRequest>(), 1U);
}

// The gear pressed while the decks, the options and the deck's dictionary
// order load opens the dialog once they are known, with the saved options
// and the deck's dictionaries, not the defaults and "none"; closed
// unchanged, it saves nothing over the saved options.
TEST_F(SearchStartTest, TheGearPressedWhileLoadingOpensTheOptionsInForceOnceKnown) {
    m_world.dictionaries = {Model::makeDictionary("A", "Alpha")};
    m_world.searchOptions = defaultSearchOptions().copyWith({.mode = db::SearchMode::regex});
    m_hold = [](const app::ToWorker& request) {
        return request.holds<app::DeckGetAllRequest>() || request.holds<app::GetDictionaryOrderRequest>();
    };
    SearchScreen& shown = open();
    auto* gear = shown.sourceSlider()->findChild<QAbstractButton*>(QStringLiteral("searchOptionsGear"));
    ASSERT_NE(gear, nullptr);
    QTest::mouseClick(gear, Qt::LeftButton);
    settle();
    EXPECT_EQ(shown.optionsDialog(), nullptr);

    release(is<app::DeckGetAllRequest>);
    ASSERT_EQ(shown.selectedDeckUuid(), kD1);
    EXPECT_EQ(shown.optionsDialog(), nullptr);

    m_hold = nullptr;
    release(is<app::GetDictionaryOrderRequest>);
    SearchOptionsDialog* dialog = shown.optionsDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->segment(QStringLiteral("mode_regex"))->isChecked());
    ASSERT_NE(dialog->dictionaryList(), nullptr);
    EXPECT_EQ(dialog->dictionaryList()->count(), 1);
    dialog->closeButton()->click();
    settle();
    EXPECT_EQ(shown.optionsDialog(), nullptr);
    EXPECT_EQ(count<app::SearchOptionsSaveRequest>(), 0U);
    EXPECT_EQ(shown.options().mode, db::SearchMode::regex);
}

// The deck row keeps its room while the decks load: a click aimed at the
// field meanwhile lands on it after they came.
TEST_F(SearchStartTest, TheFieldStaysInPlaceWhenTheDeckRowArrives) {
    // No last search: the field stays empty, without its clear button.
    m_world.latestSearchQuery.clear();
    SearchScreen& shown = open();
    QLineEdit* field = shown.form()->field();
    ASSERT_TRUE(shown.deckDropdown()->findChild<QWidget*>(QStringLiteral("deckDropdownLoading"))->isVisible());
    const QPoint loadingAt = field->mapTo(&shown, QPoint(0, 0));
    const QSize loadingSize = field->size();

    releaseDecks();
    ASSERT_EQ(shown.deckDropdown()->faceText(), QStringLiteral("Deutsch"));
    const QPoint at = field->mapTo(&shown, QPoint(0, 0));
    EXPECT_EQ(at.x(), loadingAt.x());
    EXPECT_EQ(at.y(), loadingAt.y());
    EXPECT_EQ(field->width(), loadingSize.width());
    EXPECT_EQ(field->height(), loadingSize.height());
}

// What changes the row above the field: the deck row arriving with a
// query in the field (typed meanwhile, or the deck's last search put back),
// or the first letter typed once the deck is known. Either brings the
// "Play audio" button, which is taller than the deck dropdown.
enum class RowChange { decksAfterTyping, decksWithTheLastSearch, firstLetter };

struct FieldPlaceRow {
    const char* name;
    ThemeMode theme;
    RowChange change;

    friend void PrintTo(const FieldPlaceRow& row, std::ostream* out) { *out << row.name; }
};

class SearchFieldPlaceTest : public SearchRecordingTest, public testing::WithParamInterface<FieldPlaceRow> {
protected:
    SearchFieldPlaceTest() {
        m_tts = std::make_unique<TtsController>(m_client, std::make_unique<test::FakeAudioPlayer>());
        appThemeMode().set(GetParam().theme);
    }
    ~SearchFieldPlaceTest() override {
        m_window.reset();
        m_applier.reset();
        appThemeMode().set(ThemeMode::light);
    }

    std::unique_ptr<ThemeApplier> m_applier;
};

// The field stays exactly where a click aimed at it would land, in both
// themes, whatever the row above it comes to show.
TEST_P(SearchFieldPlaceTest, TheFieldKeepsItsPlaceWhenTheRowAboveChanges) {
    const FieldPlaceRow& row = GetParam();
    if (row.change != RowChange::decksWithTheLastSearch) {
        m_world.latestSearchQuery.clear();
    } else {
        m_world.latestSearchQuery[kD1] = {"cat 3", ""};
    }
    if (row.change != RowChange::firstLetter) {
        m_hold = is<app::DeckGetAllRequest>;
    }
    m_applier = std::make_unique<ThemeApplier>(m_window->scope());
    SearchScreen& shown = open();
    QWidget* window = shown.window();
    QLineEdit* field = shown.form()->field();
    if (row.change == RowChange::decksAfterTyping) {
        keys(QStringLiteral("dog"));
    }
    ASSERT_EQ(shown.selectedDeckUuid().has_value(), row.change == RowChange::firstLetter);
    const QRect aimed(field->mapTo(window, QPoint(0, 0)), field->size());

    if (row.change == RowChange::firstLetter) {
        keys(QStringLiteral("d"));
    } else {
        m_hold = nullptr;
        release(is<app::DeckGetAllRequest>);
        advance(300ms);
        ASSERT_EQ(shown.selectedDeckUuid(), kD1);
    }
    ASSERT_NE(shown.playButton(), nullptr);
    ASSERT_TRUE(shown.playButton()->isVisible());
    // Only the width may change: the clear button comes with the text.
    EXPECT_EQ(field->mapTo(window, QPoint(0, 0)), aimed.topLeft());
    EXPECT_EQ(field->height(), aimed.height());
}

INSTANTIATE_TEST_SUITE_P(
    Themes, SearchFieldPlaceTest,
    testing::Values(FieldPlaceRow{"LightDecksAfterTyping", ThemeMode::light, RowChange::decksAfterTyping},
                    FieldPlaceRow{"DarkDecksAfterTyping", ThemeMode::dark, RowChange::decksAfterTyping},
                    FieldPlaceRow{"LightDecksWithTheLastSearch", ThemeMode::light, RowChange::decksWithTheLastSearch},
                    FieldPlaceRow{"DarkDecksWithTheLastSearch", ThemeMode::dark, RowChange::decksWithTheLastSearch},
                    FieldPlaceRow{"LightFirstLetter", ThemeMode::light, RowChange::firstLetter},
                    FieldPlaceRow{"DarkFirstLetter", ThemeMode::dark, RowChange::firstLetter}),
    [](const testing::TestParamInfo<FieldPlaceRow>& row) { return std::string(row.param.name); });

// The gear pressed while the deck's dictionary order loads is kept for
// that answer. What the user did meanwhile: nothing, or a row opened in the
// editor (still open when the answer comes, or closed again before), or
// the screen left.
enum class Meanwhile { nothing, editorOpen, editorClosed, screenLeft };

struct KeptGearRow {
    const char* name;
    Meanwhile meanwhile;
    // The options dialog opens when the order arrives.
    bool opens;

    friend void PrintTo(const KeptGearRow& row, std::ostream* out) { *out << row.name; }
};

class SearchKeptGearTest : public SearchScreenTest, public testing::WithParamInterface<KeptGearRow> {
protected:
    SearchKeptGearTest() { m_editorPages = true; }

    // Every options dialog of the application, shown or not.
    static std::vector<SearchOptionsDialog*> optionsDialogs() {
        std::vector<SearchOptionsDialog*> found;
        for (QWidget* widget : QApplication::allWidgets()) {
            if (auto* dialog = qobject_cast<SearchOptionsDialog*>(widget)) {
                found.push_back(dialog);
            }
        }
        return found;
    }
};

TEST_P(SearchKeptGearTest, TheKeptGearOpensOnlyWhileSearchStayedOnTop) {
    const KeptGearRow& row = GetParam();
    m_hold = is<app::GetDictionaryOrderRequest>;
    SearchScreen& shown = row.meanwhile == Meanwhile::screenLeft ? push("cat") : open();
    if (row.meanwhile != Meanwhile::screenLeft) {
        type(QStringLiteral("cat"));
    }
    ASSERT_FALSE(shown.resultRows().empty());
    auto* gear = shown.sourceSlider()->findChild<QAbstractButton*>(QStringLiteral("searchOptionsGear"));
    ASSERT_NE(gear, nullptr);
    // A double click: one press kept, however often it came.
    QTest::mouseClick(gear, Qt::LeftButton);
    QTest::mouseDClick(gear, Qt::LeftButton);
    settle();
    ASSERT_EQ(shown.optionsDialog(), nullptr);

    QPointer<SearchScreen> screen(&shown);
    switch (row.meanwhile) {
        case Meanwhile::nothing:
            break;
        case Meanwhile::editorOpen:
        case Meanwhile::editorClosed: {
            auto* card = qobject_cast<PhraseCard*>(shown.results()->row(shown.resultRows()[0].phraseUuid));
            ASSERT_NE(card, nullptr);
            QTest::mouseClick(card->contentText(), Qt::LeftButton);
            m_navigator->finishTransition();
            settle();
            ASSERT_EQ(m_navigator->currentRoute()->page()->objectName(), QStringLiteral("editorStandIn"));
            if (row.meanwhile == Meanwhile::editorClosed) {
                ASSERT_TRUE(m_navigator->maybePop());
                m_navigator->finishTransition();
                settle();
                ASSERT_EQ(m_navigator->currentRoute()->page(), screen.data());
            }
            break;
        }
        case Meanwhile::screenLeft:
            ASSERT_TRUE(m_navigator->maybePop());
            m_navigator->finishTransition();
            break;
    }

    m_hold = nullptr;
    release(is<app::GetDictionaryOrderRequest>);
    m_navigator->finishTransition();
    settle();
    const std::vector<SearchOptionsDialog*> dialogs = optionsDialogs();
    ASSERT_EQ(dialogs.size(), row.opens ? 1U : 0U);
    if (!row.opens) {
        // Nothing comes up later either, the editor closed or not.
        if (row.meanwhile == Meanwhile::editorOpen) {
            ASSERT_TRUE(m_navigator->maybePop());
            m_navigator->finishTransition();
            settle();
        }
        EXPECT_TRUE(optionsDialogs().empty());
        return;
    }
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->optionsDialog(), dialogs[0]);
    EXPECT_TRUE(dialogs[0]->isVisible());
    dialogs[0]->closeButton()->click();
    settle();
    EXPECT_TRUE(optionsDialogs().empty());
}

INSTANTIATE_TEST_SUITE_P(
    OrderHeld, SearchKeptGearTest,
    testing::Values(KeptGearRow{"StillOnTopOpensOnce", Meanwhile::nothing, true},
                    KeptGearRow{"EditorOpenDropsIt", Meanwhile::editorOpen, false},
                    KeptGearRow{"EditorClosedAgainDropsIt", Meanwhile::editorClosed, false},
                    KeptGearRow{"ScreenLeftDropsIt", Meanwhile::screenLeft, false}),
    [](const testing::TestParamInfo<KeptGearRow>& row) { return std::string(row.param.name); });

// "Open in external sources" pressed while the deck list loads: the dialog
// opens at once, but its links are built from the deck's languages, so it
// lists none until they come (a progress indicator instead), then all of
// them. Without a deck's languages (the list failed) it lists what needs
// none, as for a deck without languages.
enum class DeckList { known, arrives, fails };

struct SourcesRow {
    const char* name;
    DeckList decks;
    // The languages the links end up built from.
    std::string source;
    std::vector<std::string> targets;

    friend void PrintTo(const SourcesRow& row, std::ostream* out) { *out << row.name; }
};

class SearchExternalSourcesTest : public SearchScreenTest, public testing::WithParamInterface<SourcesRow> {
protected:
    static ExternalSourcesDialog* shownDialog() {
        ExternalSourcesDialog* found = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<ExternalSourcesDialog*>(widget); dialog != nullptr && dialog->isVisible()) {
                EXPECT_EQ(found, nullptr) << "two dialogs";
                found = dialog;
            }
        }
        return found;
    }
    static QStringList linkRows(const ExternalSourcesDialog& dialog) {
        QStringList labels;
        for (QPushButton* row : dialog.findChildren<QPushButton*>(QStringLiteral("externalSourceLink"))) {
            labels.append(row->text());
        }
        return labels;
    }
    static QStringList labelsOf(const std::vector<ExternalSourceLink>& links) {
        QStringList labels;
        for (const ExternalSourceLink& link : links) {
            labels.append(link.label);
        }
        return labels;
    }
    static bool loadingShown(const ExternalSourcesDialog& dialog) {
        const auto* loading = dialog.findChild<QWidget*>(QStringLiteral("externalSourcesLoading"));
        return loading != nullptr && loading->isVisible();
    }
};

TEST_P(SearchExternalSourcesTest, TheDialogListsEveryLinkOfTheDecksLanguagesOnceTheyCame) {
    const SourcesRow& row = GetParam();
    m_world.latestSearchQuery.clear();
    if (row.decks != DeckList::known) {
        m_hold = is<app::DeckGetAllRequest>;
    }
    SearchScreen& shown = open();
    QTest::keyClicks(shown.form()->field(), QStringLiteral("zu Hause"));
    settle();
    QTest::mouseClick(shown.externalSourcesButton(), Qt::LeftButton);
    settle();
    ExternalSourcesDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    const std::vector<ExternalSourceLink> expected =
        buildExternalSourceLinks(QStringLiteral("zu Hause"), row.source, row.targets);

    if (row.decks != DeckList::known) {
        EXPECT_TRUE(loadingShown(*dialog));
        EXPECT_EQ(linkRows(*dialog), QStringList());
        if (row.decks == DeckList::fails) {
            m_world.fail = [](const app::ToWorker& message) -> std::optional<std::string> {
                return message.holds<app::DeckGetAllRequest>() ? std::optional<std::string>("disk gone")
                                                               : std::nullopt;
            };
        }
        m_hold = nullptr;
        release(is<app::DeckGetAllRequest>);
        ASSERT_EQ(shownDialog(), dialog);
    }
    EXPECT_FALSE(loadingShown(*dialog));
    EXPECT_EQ(dialog->links(), expected);
    EXPECT_EQ(linkRows(*dialog), labelsOf(expected));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
    settle();
    EXPECT_EQ(shownDialog(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Decks, SearchExternalSourcesTest,
    testing::Values(SourcesRow{"Known", DeckList::known, "deu", {"eng"}},
                    SourcesRow{"ArriveWhileOpen", DeckList::arrives, "deu", {"eng"}},
                    SourcesRow{"FailWhileOpen", DeckList::fails, "", {}}),
    [](const testing::TestParamInfo<SourcesRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui::search_test
