// Pictures of the decks screen and the deck dialog in both themes, for
// looking at by eye: a week prediction answered and a month one failed; the
// dialog with an invalid custom target; the target menu filtered by "fr";
// a card whose rename waits for the worker, with "Edit" pressed again; "+ NEW
// DECK" while a create waits, and the new card while the last-used save
// waits.
// Written only when MIVOR_SCREENSHOT_DIR names a folder (the Xvfb run sets
// it); skipped otherwise.

#include "ui/decks/decks_screen.h"

#include "core/app_logger.h"
#include "ui/controllers/decks_controller.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/guarded_start.h"
#include "ui/controllers/settings_controller.h"
#include "ui/decks/custom_language_dialog.h"
#include "ui/decks/deck_dialog.h"
#include "ui/decks/language_dropdown.h"
#include "ui/decks/link_text.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/notifiers.h"
#include "ui/foundation/route_observer.h"
#include "ui/foundation/snack_bar_host.h"
#include "ui/shell/screen_shell.h"

#include "../app/shell_fakes.h"
#include "../common/manual_ui_timers.h"
#include "../common/scripted_backend_client.h"
#include "../common/task_probe.h"
#include "../support/deck_dialog_fit.h"
#include "../support/navigator_window.h"
#include "../support/screen_world.h"
#include "../support/screenshots.h"
#include "../support/settle.h"
#include "../support/window_size.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace mivor::ui {
namespace {

using test::ScriptedBackendClient;

// The decks screen as the only route of a navigator in a window of its own,
// over decks "Español" (120 phrases, 37.5 learnt) and "Deutsch".
class DecksWindow {
public:
    // Two decks named `first` and `second`, shown in that order.
    explicit DecksWindow(const std::string& first = "Deutsch", const std::string& second = "Español") {
        m_world.decks = {test::ScreenWorld::makeDeck("d1", second), test::ScreenWorld::makeDeck("d2", first)};
        m_world.phraseCounts = {{"d1", 120}, {"d2", 1}};
        m_world.learnedQuantities = {{"d1", 37.5}, {"d2", 0.125}};
        m_world.minReps[168.0] = 18;
        m_world.fail = [](const app::ToWorker& message) -> std::optional<std::string> {
            if (const auto* predict = message.getIf<app::DeckPredictMinRepsRequest>();
                predict != nullptr && predict->horizonHours > 700) {
                return "Exception: too slow";
            }
            return std::nullopt;
        };
        m_world.serve(m_client);
        m_window = std::make_unique<test::NavigatorWindow>(
            MivorAppScopeData{&m_client, &m_settings, nullptr},
            [this](const RouteSettings& settings) -> std::unique_ptr<Route> {
                if (settings.name != "/decks") {
                    return nullptr;
                }
                return Route::page(settings, NavDirection::forward,
                                   [this] { return new DecksScreen(m_decks, m_settings); });
            },
            &m_observer, QSize(560, 820));
        m_navigator = m_window->navigator();
        new SnackBarHost(m_window->scope(), &m_timers);
        m_window->snackKey()->attach(m_window->scope()->findChild<SnackBarHost*>());
    }

    ~DecksWindow() {
        m_window.reset();
    }

    DecksWindow(const DecksWindow&) = delete;
    DecksWindow& operator=(const DecksWindow&) = delete;

    DecksScreen* open() {
        m_navigator->showInitialRoute("/decks");
        m_window->scope()->show();
        if (!QTest::qWaitForWindowExposed(m_window->scope(), test::kUiWaitMs)) {
            return nullptr;
        }
        test::settle();
        return qobject_cast<DecksScreen*>(m_navigator->currentRoute()->page());
    }

    QWidget* window() const { return m_window->scope(); }

    // Call before open(): the languages every deck is translated into.
    void setTargetLanguages(const std::string& json) {
        for (db::Deck& deck : m_world.decks) {
            deck.targetLanguages = json;
        }
    }

    // Every request from now on waits until releaseAll().
    void holdAll() {
        m_world.hold = [](const app::ToWorker&) { return true; };
    }
    void releaseAll() { m_world.release(m_client, [](const app::ToWorker&) { return true; }); }
    // Answers what waits and everything from now on.
    void stopHolding() {
        m_world.hold = {};
        releaseAll();
    }
    SettingsControllerImpl& settings() { return m_settings; }

private:
    test::LogSink m_log;
    test::ManualUiTimers m_timers;
    ScriptedBackendClient m_client{&m_timers};
    SettingsControllerImpl m_settings{m_client};
    DecksController m_decks{m_client};
    RouteObserver m_observer;
    test::ScreenWorld m_world;
    std::unique_ptr<test::NavigatorWindow> m_window;
    AppNavigator* m_navigator = nullptr;
};

// The picture of `dialog` with its open pop-up drawn where it stands.
QImage withPopup(QWidget* dialog, QWidget* popup) {
    const QPoint offset = popup->mapToGlobal(QPoint(0, 0)) - dialog->mapToGlobal(QPoint(0, 0));
    const QRect both = QRect(QPoint(0, 0), dialog->size()).united(QRect(offset, popup->size()));
    QImage image(both.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.drawPixmap(-both.topLeft(), dialog->grab());
    painter.drawPixmap(offset - both.topLeft(), popup->grab());
    return image;
}

class DecksScreenScreenshotTest : public test::ScreenshotTest {
protected:
    DecksScreenScreenshotTest() { core::AppLogger::instance("main"); }

    // Switches the application to `mode`, then opens the screen in a new
    // window (made in `decks`); null unless both cards show.
    static DecksScreen* openIn(ThemeMode mode, std::optional<DecksWindow>& decks) {
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        decks.emplace();
        DecksScreen* screen = decks->open();
        return screen != nullptr && screen->cards().size() == 2U ? screen : nullptr;
    }

    QString name(ThemeMode mode, const char* what) const {
        return QStringLiteral("%1/decks_%2_%3.png")
            .arg(m_folder, mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light"),
                 QString::fromUtf8(what));
    }
};

TEST_F(DecksScreenScreenshotTest, PredictionsTheDialogAndTheFilteredMenuInBothThemes) {
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        std::optional<DecksWindow> decks;
        DecksScreen* screen = openIn(mode, decks);
        ASSERT_NE(screen, nullptr) << "the screen with both cards";
        DeckCard* spanish = screen->cards()[1];
        for (const std::size_t period : {std::size_t{1}, std::size_t{2}}) {
            auto* link = spanish->valueCell(period)->findChild<LinkText*>(QStringLiteral("estimate"));
            ASSERT_NE(link, nullptr);
            QTest::mouseClick(link, Qt::LeftButton);
            test::settle();
            spanish = screen->cards()[1];
        }
        EXPECT_TRUE(decks->window()->grab().save(name(mode, "predictions")));

        QTest::mouseClick(screen->newDeckButton(), Qt::LeftButton);
        test::settle();
        auto* dialog = decks->window()->findChild<DeckDialog*>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog, test::kUiWaitMs));
        dialog->nameField()->setText(QStringLiteral("Français"));
        dialog->targetDropdown()->openMenu();
        test::settle();
        QTest::mouseClick(
            dialog->targetDropdown()->menu()->findChild<QWidget*>(QStringLiteral("target_language_option_custom")),
            Qt::LeftButton);
        test::settle();
        auto* custom = decks->window()->findChild<CustomLanguageDialog*>();
        ASSERT_NE(custom, nullptr);
        custom->input()->setText(QStringLiteral("eng"));
        QTest::mouseClick(custom->okButton(), Qt::LeftButton);
        test::settle();
        ASSERT_FALSE(dialog->confirmButton()->isEnabled());
        EXPECT_TRUE(dialog->grab().save(name(mode, "dialog_invalid_chip")));

        dialog->targetDropdown()->openMenu();
        test::settle();
        dialog->targetDropdown()->filterField()->setText(QStringLiteral("fr"));
        test::settle();
        EXPECT_TRUE(withPopup(dialog, dialog->targetDropdown()->menu()).save(name(mode, "menu_filtered_fr")));
        dialog->targetDropdown()->closeMenu();
        dialog->reject();
        test::settle();
    }
}

// "Edit" pressed while two night-mode saves wait for the worker, and the
// same dialog once the worker has answered: the whole form both times.
TEST_F(DecksScreenScreenshotTest, TheEditDialogOpenedWhileTheWorkerIsBusyAndAfter) {
    appThemeMode().set(ThemeMode::light);
    QApplication::setPalette(appPalette(ThemeMode::light));
    DecksWindow decks;
    const ThemeApplier theme(decks.window());
    DecksScreen* screen = decks.open();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->cards().size(), 2U);
    decks.holdAll();
    for (const bool on : {true, false}) {
        appThemeMode().set(on ? ThemeMode::dark : ThemeMode::light);
        startGuarded(decks.settings().saveNightMode(on), "main", "Saving night mode failed");
        test::settle();
    }
    QTest::mouseClick(screen->cards()[1]->editButton(), Qt::LeftButton);
    test::settle();
    auto* dialog = decks.window()->findChild<DeckDialog*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog, test::kUiWaitMs));
    test::settle();
    EXPECT_TRUE(test::showsTheWholeForm(dialog, *decks.window()));
    EXPECT_TRUE(test::grabScreenOver(*decks.window()).save(name(ThemeMode::light, "edit_while_busy")));

    decks.releaseAll();
    test::settle();
    EXPECT_TRUE(test::showsTheWholeForm(dialog, *decks.window()));
    EXPECT_TRUE(test::grabScreenOver(*decks.window()).save(name(ThemeMode::light, "edit_after_busy")));
    dialog->reject();
    test::settle();
}

// A rename of "Deutsch" waits for the worker and "Edit" is pressed again:
// the card shows its spinner beside the stored name, and nothing opens
// until the worker has answered.
TEST_F(DecksScreenScreenshotTest, ACardWhoseRenameWaitsInBothThemes) {
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        std::optional<DecksWindow> decks;
        DecksScreen* screen = openIn(mode, decks);
        ASSERT_NE(screen, nullptr) << "the screen with both cards";
        decks->holdAll();
        QTest::mouseClick(screen->cards()[0]->editButton(), Qt::LeftButton);
        test::settle();
        auto* dialog = decks->window()->findChild<DeckDialog*>();
        ASSERT_NE(dialog, nullptr);
        dialog->nameField()->setText(QStringLiteral("Deutsch A1"));
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        test::settle();
        DeckCard* waiting = screen->cards()[0];
        QTest::mouseClick(waiting->editButton(), Qt::LeftButton);
        test::settle();
        ASSERT_TRUE(waiting->savingIndicator()->isVisible());
        EXPECT_TRUE(test::grabScreenOver(*decks->window()).save(name(mode, "rename_waits")));

        decks->stopHolding();
        auto* reopened = decks->window()->findChild<DeckDialog*>();
        ASSERT_NE(reopened, nullptr);
        EXPECT_EQ(reopened->nameField()->text(), "Deutsch A1");
        reopened->reject();
        test::settle();
    }
}

// "Create" while the worker holds every request: "+ NEW DECK" shows its
// spinner before its greyed label; then the create answers while the
// last-used save still waits: the new card "Français" shows in its place,
// and "+ NEW DECK" is itself again.
TEST_F(DecksScreenScreenshotTest, ANewDeckBeingMadeAndItsCardInBothThemes) {
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        std::optional<DecksWindow> decks;
        DecksScreen* screen = openIn(mode, decks);
        ASSERT_NE(screen, nullptr) << "the screen with both cards";
        decks->holdAll();
        QTest::mouseClick(screen->newDeckButton(), Qt::LeftButton);
        test::settle();
        auto* dialog = decks->window()->findChild<DeckDialog*>();
        ASSERT_NE(dialog, nullptr);
        dialog->nameField()->setText(QStringLiteral("Français"));
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        test::settle();
        ASSERT_NE(screen->newDeckButton(), nullptr);
        auto* spinner = screen->newDeckButton()->findChild<QWidget*>(QStringLiteral("busySpinner"));
        ASSERT_TRUE(spinner != nullptr && spinner->isVisible());
        EXPECT_TRUE(test::grabScreenOver(*decks->window()).save(name(mode, "new_deck_busy")));

        // The create answers; the save sent after it is held.
        decks->releaseAll();
        ASSERT_EQ(screen->cards().size(), 3U);
        ASSERT_FALSE(screen->loading());
        EXPECT_TRUE(test::grabScreenOver(*decks->window()).save(name(mode, "new_deck_shown")));
        decks->stopHolding();
    }
}

// Deck names of 80 and 1 000 letters without a space, the window at its
// least size: each name is cut within its card, and every "Edit", "Delete"
// and "+ NEW DECK" lies inside the window, in both themes.
TEST_F(DecksScreenScreenshotTest, LongNamesAtTheWindowsLeastSizeInBothThemes) {
    QSize least;
    {
        // As narrow as the screen's controls allow with short names.
        DecksWindow shortNames;
        DecksScreen* screen = shortNames.open();
        ASSERT_NE(screen, nullptr);
        QScrollArea* scrollView = screen->shell()->scrollView();
        least = QSize(shortNames.window()->width() - scrollView->viewport()->width() +
                          scrollView->widget()->minimumSizeHint().width(),
                      shortNames.window()->height());
    }
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        SCOPED_TRACE(mode == ThemeMode::dark ? "dark" : "light");
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        DecksWindow decks(std::string(80, 'M'), std::string(1000, 'W'));
        const ThemeApplier theme(decks.window());
        DecksScreen* screen = decks.open();
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(screen->cards().size(), 2U);
        QWidget* window = decks.window();
        ASSERT_TRUE(test::setWindowSize(*window, {least}));
        EXPECT_EQ(screen->shell()->scrollView()->horizontalScrollBar()->maximum(), 0) << "the screen scrolls sideways";
        const QRect inside = window->rect();
        const auto within = [window, &inside](const QWidget* control) {
            return inside.contains(QRect(control->mapTo(window, QPoint(0, 0)), control->size()));
        };
        EXPECT_TRUE(within(screen->newDeckButton()));
        for (DeckCard* card : screen->cards()) {
            EXPECT_TRUE(within(card->editButton()));
            EXPECT_TRUE(within(card->deleteButton()));
        }
        EXPECT_TRUE(test::grabScreenOver(*window).save(name(mode, "long_names_least_size")));
    }
}

// "Edit" on a deck with seventeen languages for translations, the window
// dragged to 640x480 (the form scrolls), back to 900x640 and maximised: the
// whole form and no scroll bar at both larger sizes, in both themes.
TEST_F(DecksScreenScreenshotTest, SeventeenTargetsThroughAWindowResizeInBothThemes) {
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        SCOPED_TRACE(mode == ThemeMode::dark ? "dark" : "light");
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        DecksWindow decks;
        decks.setTargetLanguages(
            R"(["eng","fra","spa","ita","nld","por","swe","pol","ces","dan","fin","nor","hun","ron","tur","ell","rus"])");
        const ThemeApplier theme(decks.window());
        DecksScreen* screen = decks.open();
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(test::setWindowSize(*decks.window(), {QSize(900, 640)}));
        QTest::mouseClick(screen->cards()[1]->editButton(), Qt::LeftButton);
        test::settle();
        auto* dialog = decks.window()->findChild<DeckDialog*>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog, test::kUiWaitMs));
        ASSERT_EQ(dialog->targetEntries().size(), 17U);
        const struct {
            test::WindowSize size;
            const char* picture;
            bool whole;
        } steps[] = {{{QSize(640, 480)}, "seventeen_640x480", false},
                     {{QSize(900, 640)}, "seventeen_back_to_900x640", true},
                     {test::kMaximised, "seventeen_maximised", true}};
        for (const auto& step : steps) {
            if (step.size.maximised && !test::canMaximise(*decks.window())) {
                continue;  // nothing here maximises a window
            }
            ASSERT_TRUE(test::setWindowSize(*decks.window(), step.size));
            if (step.whole) {
                EXPECT_TRUE(test::showsTheWholeForm(dialog, *decks.window())) << step.picture;
            }
            EXPECT_TRUE(test::showsOnScreen(*dialog)) << step.picture;
            EXPECT_TRUE(test::grabScreenOver(*decks.window()).save(name(mode, step.picture)));
        }
        dialog->reject();
        test::settle();
    }
}

}  // namespace
}  // namespace mivor::ui
