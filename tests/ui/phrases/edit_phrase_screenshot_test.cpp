// Pictures of the phrase editor for a person to look at: a toggled and a
// deleted answer, and an unreadable history, in both themes. They go to
// MIVOR_SCREENSHOT_DIR; without it the tests are skipped.

#include "edit_phrase_test_world.h"

#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_theme.h"
#include "ui/phrases/edit_phrase_form.h"

#include "../support/screenshots.h"
#include "../support/window_manager.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <chrono>
#include <cstdlib>

namespace mivor::ui::edit_phrase_test {
namespace {

class EditPhraseScreenshotTest : public test::ScreenshotTest {
protected:
    QString file(ThemeMode mode, const char* what) const {
        return QStringLiteral("%1/edit_phrase_%2_%3.png")
            .arg(m_folder, mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light"),
                 QString::fromUtf8(what));
    }
};

TEST_F(EditPhraseScreenshotTest, MarkedAnswersAndAnUnreadableHistoryInBothThemes) {
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        {
            EditorWorld world;
            world.setHistory({core::Answer(kNow - 4 * kDay - 3'777'777'777, true),
                              core::Answer(kNow - 3 * kDay - 1'234'567'891, false),
                              core::Answer(kNow - 2 * kDay - 987'654'321, true),
                              core::Answer(kNow - 1 * kDay - 55'555'555, true)});
            EditPhraseScreen& screen = world.open();
            screen.toggleAnswerCorrectness(screen.answers()[1]);
            screen.toggleAnswerDeletion(screen.answers()[2]);
            test::settle();
            EXPECT_TRUE(world.window()->grab().save(file(mode, "marked")));
        }
        {
            EditorWorld world;
            world.stored.answers = db::Bytes{0x01};
            world.stored.lastAnsweredAt = kNow;
            world.open();
            test::settle();
            EXPECT_TRUE(world.window()->grab().save(file(mode, "unreadable")));
        }
    }
}

// The question over the page, as the screen shows it: "Cancel" holds the
// focus (its ring shows) and is the default; "I forgot" is not.
TEST_F(EditPhraseScreenshotTest, RecordAWrongAnswerQuestionInBothThemes) {
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        EditorWorld world;
        EditPhraseScreen& screen = world.open();
        startGuarded(screen.markForgotten(), "test", "forgot");
        test::settle();
        QDialog* question = world.dialog(QStringLiteral("recordWrongAnswerDialog"));
        ASSERT_NE(question, nullptr);
        ASSERT_TRUE(test::waitUntilActive(*question));
        test::settle();
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("questionNo"));
        EXPECT_TRUE(test::grabScreenOver(*world.window()).save(file(mode, "record_wrong_answer")));
        question->reject();
        test::settle();
    }
}

// While the worker is busy: the deck list still loading (the dropdown's
// spinner) with a text typed meanwhile, and the list the client gave up on
// ("Decks not loaded" in red, never a spinner that goes on).
TEST_F(EditPhraseScreenshotTest, DecksLoadingAndNotLoadedInBothThemes) {
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        EditorWorld world;
        world.hold = [](const app::ToWorker& r) {
            return r.holds<app::DeckGetAllRequest>() || r.holds<app::PhraseGetByUuidRequest>();
        };
        EditPhraseScreen& screen = world.open();
        screen.form()->cueField()->setText(QStringLiteral("the hound, typed while busy"));
        test::settle();
        EXPECT_TRUE(world.window()->grab().save(file(mode, "decks_loading")));
        world.timers.advance(std::chrono::seconds(10));
        test::settle();
        EXPECT_TRUE(world.window()->grab().save(file(mode, "decks_not_loaded")));
    }
}

}  // namespace
}  // namespace mivor::ui::edit_phrase_test
