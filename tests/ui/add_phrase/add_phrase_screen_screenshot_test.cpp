// Pictures of the add-phrase screen for a person to look at: the form with
// its messages, open details, selection mode and the bulk-add dialogs, in
// both themes. They go to MIVOR_SCREENSHOT_DIR; without it the tests are
// skipped.

#include "add_phrase_test_world.h"

#include "core/answer_history.h"
#include "ui/add_phrase/add_phrase_bulk_dialog.h"
#include "ui/common/busy_indicator.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_theme.h"

#include "../common/scoped_app_style.h"
#include "../support/screenshots.h"
#include "../support/window_manager.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cstdlib>

namespace mivor::ui::add_phrase_test {
namespace {

class AddPhraseScreenScreenshotTest : public test::ScreenshotTest {
protected:
    QString file(ThemeMode mode, const char* what) const {
        return QStringLiteral("%1/add_phrase_%2_%3.png")
            .arg(m_folder, mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light"),
                 QString::fromUtf8(what));
    }
};

TEST_F(AddPhraseScreenScreenshotTest, FormDetailsSelectionAndBulkDialogsInBothThemes) {
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        AddPhraseWorld world;
        world.world.addedPhrasesOptions = db::AddedPhrasesOptions{false};
        const char* words[][2] = {{"der Hund", "the dog"},       {"die Katze", "the cat"},
                                  {"Guten Morgen", "Good morning"}, {"Donaudampfschifffahrt", "Danube steam shipping"},
                                  {"Bis später", "See you later"}};
        for (int i = 0; i < 5; ++i) {
            const std::string uuid = "shot-" + std::to_string(i);
            db::Phrase phrase = test::ScreenWorld::makePhrase(uuid, kD1, words[i][0], words[i][1]);
            phrase.createdAt = kNow - (5 - i) * kHour;
            phrase.nextRepeatAt = kNow + 20 * kHour;
            if (i == 4) {
                const std::vector<core::Answer> answers = {core::Answer(kNow - 50 * kHour, true, uuid),
                                                           core::Answer(kNow - 2 * kHour, false, uuid)};
                phrase.answers = core::encodeAnswerHistory(answers);
                phrase.lastAnsweredAt = answers.back().timestamp;
            }
            world.world.phrases[uuid] = phrase;
        }
        AddPhraseScreen& screen = world.open();

        // The form with both messages, and the details of the newest phrase.
        screen.form()->contentField()->setText(QStringLiteral("  "));
        screen.addPhrase();
        test::settle();
        screen.toggleQuickView(screen.phrases().front());
        test::settle();
        EXPECT_TRUE(world.window()->grab().save(file(mode, "form_details")));

        screen.toggleQuickView(screen.phrases().front());
        screen.form()->contentField()->setText(QStringLiteral("das Haus"));
        screen.selectPhrase(screen.phrases().at(1));
        screen.selectPhrase(screen.phrases().at(2));
        test::settle();
        EXPECT_TRUE(world.window()->grab().save(file(mode, "selection")));
        screen.clearSelection();

        screen.openBulkAddDialog();
        test::settle();
        auto* bulk = world.dialog<AddPhraseBulkDialog>(QStringLiteral("addPhraseBulkDialog"));
        ASSERT_NE(bulk, nullptr);
        bulk->resize(440, 420);
        bulk->textArea()->setPlainText(QStringLiteral("der Baum\nthe tree\n\ndas Meer\n\nein\nzwei\ndrei"));
        test::settle();
        EXPECT_TRUE(bulk->grab().save(file(mode, "bulk")));
        bulk->submit();
        test::settle();
        auto* overlong = world.dialog<BulkAddOverlongDialog>(QStringLiteral("bulkAddOverlongDialog"));
        ASSERT_NE(overlong, nullptr);
        overlong->resize(440, 320);
        test::settle();
        EXPECT_TRUE(overlong->grab().save(file(mode, "bulk_overlong")));
        overlong->accept();
        bulk->reject();
        test::settle();
    }
}

// "Add many..." as it first opens over the screen: its title, help, tool
// buttons, six empty lines and actions, without scrolling.
TEST_F(AddPhraseScreenScreenshotTest, BulkDialogOnFirstShowInBothThemes) {
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        AddPhraseWorld world;
        AddPhraseScreen& screen = world.open();
        screen.openBulkAddDialog();
        test::settle();
        auto* bulk = world.dialog<AddPhraseBulkDialog>(QStringLiteral("addPhraseBulkDialog"));
        ASSERT_NE(bulk, nullptr);
        ASSERT_TRUE(test::waitUntilActive(*bulk));
        // Placed and framed, as a window manager (if any) shows it.
        ASSERT_TRUE(test::waitUntilSettled(*bulk));
        test::settle();
        EXPECT_TRUE(test::grabScreenOver(*world.window()).save(file(mode, "bulk_first_show")));
        bulk->reject();
        test::settle();
    }
}

// "Add many..." refusing 1 001 phrases: the red strip along the dialog's
// own bottom edge, below its actions, over the window it stands on.
TEST_F(AddPhraseScreenScreenshotTest, BulkDialogRefusalInBothThemes) {
    const test::ScopedAppStyle style;
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        AddPhraseWorld world;
        AddPhraseScreen& screen = world.open();
        screen.openBulkAddDialog();
        test::settle();
        auto* bulk = world.dialog<AddPhraseBulkDialog>(QStringLiteral("addPhraseBulkDialog"));
        ASSERT_NE(bulk, nullptr);
        ASSERT_TRUE(test::waitUntilActive(*bulk));
        QString text;
        for (int i = 0; i < 1001; ++i) {
            text += QStringLiteral("Wort %1\nword %1\n\n").arg(i);
        }
        bulk->textArea()->setPlainText(text);
        test::settle();
        QTest::mouseClick(bulk->addButton(), Qt::LeftButton);
        test::settle();
        ASSERT_TRUE(bulk->errorBar()->isVisible());
        EXPECT_TRUE(test::grabScreenOver(*world.window()).save(file(mode, "bulk_refusal")));
        bulk->cancelButton()->click();
        test::settle();
    }
}

// Selection mode in the program's style: a box on every card (ticked on
// the chosen ones) and the "unanswered | all" toggle with its chosen
// segment, which night mode used to lose.
TEST_F(AddPhraseScreenScreenshotTest, SelectionBoxesAndFilterInTheProgramsStyleInBothThemes) {
    const test::ScopedAppStyle style;
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        AddPhraseWorld world;
        world.world.addedPhrasesOptions = db::AddedPhrasesOptions{false};
        world.addPhrases(kD1, 4);
        AddPhraseScreen& screen = world.open();
        screen.selectPhrase(screen.phrases().at(0));
        screen.selectPhrase(screen.phrases().at(2));
        test::settle();
        EXPECT_TRUE(world.window()->grab().save(file(mode, "selection_boxes_filter")));
    }
}

// The screen as a user meets it, drawn in the program's style: the caret
// in the content field, the cue field unfocused with its outline (which
// night mode used to lose).
TEST_F(AddPhraseScreenScreenshotTest, OnArrivalInBothThemes) {
    const test::ScopedAppStyle style;
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        AddPhraseWorld world;
        world.addPhrases(kD1, 3);
        AddPhraseScreen& screen = world.open();
        QApplication::setActiveWindow(world.window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(world.window()));
        test::settle();
        EXPECT_TRUE(screen.form()->contentField()->hasFocus());
        EXPECT_TRUE(world.window()->grab().save(file(mode, "arrival")));
    }
}

// Opened while the deck list has not answered: the dropdown's and the
// list's spinners, and under the buttons the line of an "Add" pressed
// meanwhile, which waits for the deck.
TEST_F(AddPhraseScreenScreenshotTest, WaitingForTheDecksWithAKeptAddInBothThemes) {
    const test::ScopedAppStyle style;
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        AddPhraseWorld world;
        world.addPhrases(kD1, 3);
        const auto deckList = [](const app::ToWorker& message) { return message.holds<app::DeckGetAllRequest>(); };
        world.world.hold = deckList;
        AddPhraseScreen& screen = world.open();
        screen.form()->contentField()->setText(QStringLiteral("das Haus"));
        screen.form()->cueField()->setText(QStringLiteral("the house"));
        screen.addPhrase();
        test::settle();
        ASSERT_TRUE(screen.form()->waitingRow()->isVisibleTo(world.window()));
        ASSERT_TRUE(screen.list()->spinner()->isVisibleTo(world.window()));
        EXPECT_TRUE(world.window()->grab().save(file(mode, "waiting_for_decks")));
        world.world.hold = nullptr;
        world.release(deckList);
    }
}

// An "Add" whose phrase waits for the worker: the line under the buttons
// says so, with the fields still holding what is being added.
TEST_F(AddPhraseScreenScreenshotTest, AnAddWaitingForTheWorkerInBothThemes) {
    const test::ScopedAppStyle style;
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        AddPhraseWorld world;
        world.addPhrases(kD1, 3);
        AddPhraseScreen& screen = world.open();
        const auto create = [](const app::ToWorker& message) { return message.holds<app::PhraseCreateRequest>(); };
        world.world.hold = create;
        screen.form()->contentField()->setText(QStringLiteral("das Haus"));
        screen.form()->cueField()->setText(QStringLiteral("the house"));
        QTest::mouseClick(screen.form()->addButton(), Qt::LeftButton);
        test::settle();
        ASSERT_TRUE(screen.form()->waitingRow()->isVisibleTo(world.window()));
        EXPECT_TRUE(world.window()->grab().save(file(mode, "adding")));
        world.world.hold = nullptr;
        world.release(create);
    }
}

}  // namespace
}  // namespace mivor::ui::add_phrase_test
