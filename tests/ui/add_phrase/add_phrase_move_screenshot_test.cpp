// A picture of the add-phrase screen while a move of its selection goes on
// past the dialog's wait: the dialog gone, the rows still listed and ticked,
// and the information bar saying the move goes on, in both themes. It goes
// to MIVOR_SCREENSHOT_DIR; without it the test is skipped.

#include "add_phrase_test_world.h"

#include "ui/decks_common/move_phrases_deck_dialog.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/notifiers.h"
#include "ui/foundation/snack_bar_host.h"

#include "../common/scoped_app_style.h"
#include "../decks_common/move_timing_cases.h"
#include "../support/screenshots.h"

#include <QApplication>
#include <QPushButton>

#include <memory>

namespace mivor::ui::add_phrase_test {
namespace {

class AddPhraseMoveScreenshotTest : public test::ScreenshotTest {};

TEST_F(AddPhraseMoveScreenshotTest, StillMovingAfterTheDialogsWaitInBothThemes) {
    const test::ScopedAppStyle style;
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        AddPhraseWorld world;
        // The window's message strip, as the application lays it out; the
        // window takes the notifiers back when it closes.
        const auto strip = std::make_shared<SnackBarHostKey>();
        strip->attach(new SnackBarHost(world.window(), &world.timers));
        InfoNotifier::install(strip);
        world.addPhrases(kD1, 4);
        world.world.hold = test::isMove;
        AddPhraseScreen& screen = world.open();
        screen.selectPhrase(screen.phrases().at(0));
        screen.selectPhrase(screen.phrases().at(2));
        screen.bulkMove();
        test::settle();
        auto* move = world.window()->findChild<MovePhrasesDeckDialog*>();
        ASSERT_NE(move, nullptr);
        move->selectDeck(kD2);
        move->moveButton()->click();
        test::settle();
        world.timers.advance(kMoveWaitLimit);
        test::settle();
        ASSERT_TRUE(world.shownInfo(kStillMovingText));
        EXPECT_TRUE(world.window()->grab().save(
            QStringLiteral("%1/add_phrase_%2_still_moving.png")
                .arg(m_folder, mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light"))));
        world.release(test::isMove);
    }
}

}  // namespace
}  // namespace mivor::ui::add_phrase_test
