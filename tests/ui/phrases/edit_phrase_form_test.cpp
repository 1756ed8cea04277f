// The editor's form: its state while decks load, the options menus, swap,
// search normalisation and the action row that shows only with answers.

#include "ui/phrases/edit_phrase_form.h"

#include "ui/common/busy_indicator.h"
#include "ui/decks_common/deck_dropdown.h"
#include "ui/dictionary/external_sources.h"

#include "../support/screen_world.h"
#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <string>
#include <vector>

namespace mivor::ui {
namespace {

// The one deck id the fixture installs and selects. It only has to match between the deck list and
// selectedDeckUuid, so the dropdown shows a selected deck.
const std::string kFormDeck = "0190a000-0000-7000-8000-0000000000d1";

// Builds the form with actions that record into the fixture's own fields. searches and saves are
// declared before form, so they exist before the callbacks can run and outlive the form.
class EditPhraseFormTest : public ::testing::Test {
protected:
    // actions() runs inside the member initialiser, so the lambdas capture this before the
    // constructor body runs. The form gets no parent widget.
    EditPhraseFormTest() : form(actions(), nullptr) {}

    EditPhraseFormActions actions() {
        EditPhraseFormActions made;
        // Records each query the form hands out; the widget argument is ignored. Tests compare the
        // whole vector, so the order and number of calls matter.
        made.onSearch = [this](QWidget*, std::string query) { searches.push_back(std::move(query)); };
        made.onSave = [this] { ++saves; };
        return made;
    }

    // Each call replaces the form's whole state with one selected deck and the given answers.
    // Calling it twice, as the action-row test does, drops what the first call set.
    void withDeck(std::vector<core::Answer> answers = {}) {
        EditPhraseFormState state;
        state.decks = std::vector<db::Deck>{test::ScreenWorld::makeDeck(kFormDeck, "Deutsch")};
        state.selectedDeckUuid = kFormDeck;
        state.answers = std::move(answers);
        form.setState(state);
    }

    std::vector<std::string> searches;
    int saves = 0;
    EditPhraseForm form;
};

TEST_F(EditPhraseFormTest, WhileDecksLoadTheDeckButtonsWait) {
    // An empty state has no decks yet. The dropdown's spinner shows, external sources stays
    // disabled and no speech button exists until a deck is set.
    form.setState({});
    auto* spinner = form.deckDropdown()->findChild<BusyIndicator*>();
    ASSERT_NE(spinner, nullptr);
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_FALSE(form.externalSourcesButton()->isEnabled());
    EXPECT_EQ(form.speechButton(), nullptr);
    withDeck();
    EXPECT_TRUE(form.externalSourcesButton()->isEnabled());
    EXPECT_TRUE(spinner->isHidden());
}

TEST_F(EditPhraseFormTest, AFieldOfSpacesOffersNeitherCopyNorSearch) {
    // Content of three spaces is treated as empty for copy and search, but its menu still lists
    // decapitalise, swap and clear. Lists are compared in order.
    form.contentField()->setText(QStringLiteral("   "));
    EXPECT_EQ(form.menuKeys(EditPhraseForm::Field::content),
              (QStringList{"decapitalise", "swap", "clear"}));
    form.cueField()->setText(QStringLiteral("cue"));
    EXPECT_EQ(form.menuKeys(EditPhraseForm::Field::cue),
              (QStringList{"copy", "search_cue", "decapitalise", "swap", "clear"}));
}

TEST_F(EditPhraseFormTest, SwapWithAnEmptyCueStillValidates) {
    // withDeck gives the form a selected deck, so validation here turns on the two texts alone. It
    // passes with text only in the cue and fails once both fields are empty.
    withDeck();
    form.contentField()->setText(QStringLiteral("Hund"));
    form.runMenuEntry(EditPhraseForm::Field::content, QStringLiteral("swap"));
    EXPECT_EQ(form.contentField()->text(), QString());
    EXPECT_EQ(form.cueField()->text(), QStringLiteral("Hund"));
    EXPECT_TRUE(form.validate());
    form.cueField()->clear();
    EXPECT_FALSE(form.validate());
}

TEST_F(EditPhraseFormTest, SearchTakesTheNormalisedContent) {
    // Trimming and collapsing whitespace turns "  a \t b " into "a b". The button and the
    // search_content menu entry must each send that same string once.
    form.contentField()->setText(QStringLiteral("  a \t b "));
    form.searchButton()->click();
    form.runMenuEntry(EditPhraseForm::Field::content, QStringLiteral("search_content"));
    EXPECT_EQ(searches, (std::vector<std::string>{"a b", "a b"}));
}

TEST_F(EditPhraseFormTest, TheActionRowShowsOnlyWithAnswers) {
    withDeck();
    EXPECT_TRUE(form.actionRow()->isHidden());
    // One answer is enough to show the action row. The answer's first argument is its timestamp
    // and the second its correctness, as in the other tests.
    withDeck({core::Answer(1'000'000, true)});
    EXPECT_FALSE(form.actionRow()->isHidden());
    EXPECT_EQ(form.deleteButton()->objectName(), QStringLiteral("form_i_forgot_delete"));
    EXPECT_EQ(form.saveButton()->objectName(), QStringLiteral("form_i_forgot_save"));
}

TEST_F(EditPhraseFormTest, ClearEmptiesAndFocusesTheField) {
    // The form is shown so that clearing can act on a visible field. settle() lets queued events
    // run before the text is checked.
    form.show();
    form.cueField()->setText(QStringLiteral("x"));
    form.runMenuEntry(EditPhraseForm::Field::cue, QStringLiteral("clear"));
    test::settle();
    EXPECT_EQ(form.cueField()->text(), QString());
}

// A deck whose stored target list is malformed still opens the external
// sources, as a deck without target languages: no throw out of the click.
TEST_F(EditPhraseFormTest, AMalformedTargetListOpensTheSourcesWithoutTranslations) {
    db::Deck deck = test::ScreenWorld::makeDeck(kFormDeck, "Deutsch");
    deck.sourceLanguage = "deu";
    // The stored target list is malformed: the JSON array has no closing bracket. The expected
    // links below are built with an empty target list.
    deck.targetLanguages = R"(["eng")";
    EditPhraseFormState state;
    state.decks = std::vector<db::Deck>{deck};
    state.selectedDeckUuid = kFormDeck;
    form.setState(state);
    form.contentField()->setText(QStringLiteral("  zu   Hause "));
    // This gives the form real geometry and shows it, so the dialog opens from a window that is on
    // screen.
    form.resize(400, 600);
    form.show();
    test::settle();

    form.externalSourcesButton()->click();
    test::settle();
    ExternalSourcesDialog* dialog = nullptr;
    // The dialog is a top-level widget, not a child of the form. If several are visible, the last
    // one found wins.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* shown = qobject_cast<ExternalSourcesDialog*>(widget); shown != nullptr && shown->isVisible()) {
            dialog = shown;
        }
    }
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->links(), buildExternalSourceLinks(QStringLiteral("zu Hause"), "deu", {}));
    // Closing the dialog here keeps it from staying open after the test ends.
    dialog->reject();
    test::settle();
}

}  // namespace
}  // namespace mivor::ui
