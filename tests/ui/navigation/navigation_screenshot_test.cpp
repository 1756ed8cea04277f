// Pictures of the top menu and of the open drawer with a long e-mail, in two
// window sizes and both themes, for looking at by eye. Written only when
// MIVOR_SCREENSHOT_DIR names a folder (the Xvfb run sets it); skipped
// otherwise.

#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/route.h"
#include "ui/foundation/route_observer.h"
#include "ui/navigation/mivor_drawer.h"
#include "ui/navigation/mivor_top_menu.h"
#include "ui/shell/screen_shell.h"

#include "../support/screenshots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>

#include <cstdlib>

namespace mivor::ui {
namespace {

TEST(NavigationScreenshotTest, MenuAndDrawerWithALongEmail) {
    const std::optional<QString> folder = test::screenshotFolder();
    if (!folder) {
        GTEST_SKIP() << test::kNoScreenshotFolder;
    }
    // Set before any navigator is built, so every pass draws the drawer with the same long
    // address.
    const test::ThemeRestorer restorer;
    loggedInEmail().set("maximilian.mustermann.longaddress@subdomain.example.org");
    // Two sizes times two themes gives four passes, and each pass saves a menu picture and a
    // drawer picture.
    for (const QSize size : {QSize(1280, 800), QSize(600, 900)}) {
        for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
            // Both the theme mode and the application palette are switched before the navigator
            // exists, so the widgets built below start out in that theme.
            appThemeMode().set(mode);
            QApplication::setPalette(appPalette(mode));
            // A fresh observer and navigator in every pass keep nothing from the previous size or
            // theme.
            RouteObserver observer;
            AppNavigator navigator(
                [](const RouteSettings& settings) -> std::unique_ptr<Route> {
                    return Route::page(settings, NavDirection::forward, [] {
                        ScreenShellOptions options;
                        options.title = QStringLiteral("Repeat");
                        options.helpText = QStringLiteral("Help");
                        options.children = {new QLabel(QStringLiteral("Body"))};
                        return new ScreenShell(std::move(options));
                    });
                },
                &observer);
            navigator.resize(size);
            navigator.show();
            // The window must be exposed before the route is shown and grabbed, otherwise the grab
            // has nothing painted to copy.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigator));
            ASSERT_TRUE(navigator.showInitialRoute("/repeat"));
            // Short pause so layout and painting finish before the first grab.
            QTest::qWait(50);
            // For example, the 1280 by 800 dark pass gives "<folder>/navigation_1280x800_dark",
            // and the two suffixes below are added to it.
            const QString base = QStringLiteral("%1/navigation_%2x%3_%4")
                                     .arg(*folder)
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light"));
            EXPECT_TRUE(navigator.grab().save(base + QStringLiteral("_menu.png")));

            // The drawer is searched for among the shown page's children; ASSERT_NE ends the test
            // here if the shell has none.
            auto* drawer = navigator.currentRoute()->page()->findChild<MivorDrawer*>();
            ASSERT_NE(drawer, nullptr);
            drawer->openDrawer();
            // Longer pause than before the menu shot, so the open drawer shows in the picture.
            QTest::qWait(250);
            EXPECT_TRUE(navigator.grab().save(base + QStringLiteral("_drawer.png")));
        }
    }
}

}  // namespace
}  // namespace mivor::ui
