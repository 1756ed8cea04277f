// Pictures for looking at by eye, in both themes: the delete confirmation
// with "Cancel" focused, and a phrase card's menu opened at the screen's
// right edge (the whole screen, so the edge shows). Written only when
// MIVOR_SCREENSHOT_DIR names a folder (the Xvfb run sets it); skipped
// otherwise.

#include "ui/common/history_card_trailing.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/confirm_delete.h"

#include "../support/settle.h"
#include "../support/window_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>

namespace mivor::ui {
namespace {

class DialogsAndMenusScreenshotTest : public testing::Test {
protected:
    void SetUp() override {
        const char* folder = std::getenv("MIVOR_SCREENSHOT_DIR");
        // An empty value counts as unset.
        if (folder == nullptr || *folder == '\0') {
            GTEST_SKIP() << "MIVOR_SCREENSHOT_DIR is not set";
        }
        m_folder = QString::fromLocal8Bit(folder);
        // mkpath also creates missing parent folders; if it fails, the test stops before writing
        // any picture.
        ASSERT_TRUE(QDir().mkpath(m_folder));
    }

    // TearDown also runs after a skip; it then restores the same values captured at construction,
    // which changes nothing.
    void TearDown() override {
        QApplication::setPalette(m_palette);
        appThemeMode().set(m_mode);
    }

    // For example, folder "/tmp/s", what "delete_confirmation" and dark give
    // "/tmp/s/delete_confirmation_dark.png".
    QString name(ThemeMode mode, const char* what) const {
        return QStringLiteral("%1/%2_%3.png")
            .arg(m_folder, QString::fromUtf8(what),
                 mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light"));
    }

    QString m_folder;
    // Captured when the fixture is built, before the test changes palette or mode.
    QPalette m_palette = QApplication::palette();
    ThemeMode m_mode = appThemeMode().value();
};

TEST_F(DialogsAndMenusScreenshotTest, DeleteConfirmationWithCancelFocused) {
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        appThemeMode().set(mode);
        // The mode and the palette are set together, as TearDown restores them together.
        QApplication::setPalette(appPalette(mode));
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->addWidget(new QLabel(QStringLiteral("Decks"), &window));
        window.resize(480, 360);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::kUiWaitMs));
        // asking keeps the confirmation task alive while the dialog is open.
        auto asking = confirmDelete(&window, QStringLiteral("Español will be permanently deleted."),
                                    QStringLiteral("Delete deck?"));
        auto* dialog = window.findChild<QDialog*>(QStringLiteral("confirmDeleteDialog"));
        ASSERT_NE(dialog, nullptr);
        // Focus is checked only once the dialog has the keyboard; before that focusWidget may
        // still be in the window.
        ASSERT_TRUE(test::waitUntilActive(*dialog));
        test::settle();
        EXPECT_EQ(QApplication::focusWidget(),
                  dialog->findChild<QPushButton*>(QStringLiteral("cancelButton")));
        EXPECT_TRUE(dialog->grab().save(name(mode, "delete_confirmation")));
        // Closed before window leaves scope at the end of this pass.
        dialog->reject();
        test::settle();
    }
}

TEST_F(DialogsAndMenusScreenshotTest, CardMenuAtTheScreensRightEdge) {
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setAlignment(Qt::AlignRight | Qt::AlignTop);
        HistoryCardTrailingFields fields;
        fields.content = QStringLiteral("der Hund mit dem langen Namen");
        fields.cue = QStringLiteral("the dog");
        fields.onCopyContent = [] {};
        fields.onCopyCue = [] {};
        fields.onIForgot = [] {};
        auto* trailing = new HistoryCardTrailing(std::move(fields), &window);
        column->addWidget(trailing);
        // Puts the window's right edge on the free area's right edge: with free spanning x 0..1919
        // it starts at 1560 and ends at 1919.
        window.setGeometry(free.right() + 1 - 360, free.top() + 80, 360, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::kUiWaitMs));
        QTest::mouseClick(trailing->optionsButton(), Qt::LeftButton);
        QMenu* menu = trailing->menu();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, test::kUiWaitMs));
        test::settle();
        // The menu's whole frame, title bar included, must stay inside the free area instead of
        // running past the right edge.
        EXPECT_TRUE(free.contains(menu->frameGeometry()));
        // A 640×720 region at the free area's top-right corner, wide enough to show the window,
        // its menu and the edge.
        const QRect shot(free.right() + 1 - 640, free.top(), 640, 720);
        EXPECT_TRUE(QGuiApplication::primaryScreen()
                        ->grabWindow(0, shot.x(), shot.y(), shot.width(), shot.height())
                        .save(name(mode, "card_menu_at_right_edge")));
        // Hidden before window is destroyed, so the next mode starts without the menu.
        menu->hide();
        test::settle();
    }
}

}  // namespace
}  // namespace mivor::ui
