/*
 * Serves the picture tests. screenshotFolder decides whether they run at all, and
 * ScreenshotTest::SetUp skips the test without a folder. grabScreenOver takes what the screen
 * shows over a window's frame. ThemeRestorer saves the palette and theme when the fixture is built
 * and puts them back when the fixture is destroyed.
 */
#include "screenshots.h"

#include "window_manager.h"

#include <QApplication>
#include <QDir>
#include <QScreen>

#include <cstdlib>

namespace mivor::ui {

void PrintTo(ThemeMode mode, std::ostream* out) {
    *out << (mode == ThemeMode::dark ? "dark" : "light");
}

}  // namespace mivor::ui

namespace mivor::test {

QPixmap grabScreenOver(const QWidget& window) {
    // The frame as the screen shows it: Qt's own can miss the window
    // manager's frame.
    const std::optional<ShownGeometry> shown = shownGeometry(window);
    // When no shown geometry is available, Qt's own frame geometry is used instead.
    const QRect shot = shown ? shown->frame : window.frameGeometry();
    // Window id 0 grabs from the whole screen, cut to the rectangle, so anything lying over the
    // window is captured too.
    return window.screen()->grabWindow(0, shot.x(), shot.y(), shot.width(), shot.height());
}

std::optional<QString> screenshotFolder() {
    const char* folder = std::getenv("MIVOR_SCREENSHOT_DIR");
    if (folder == nullptr || *folder == '\0') {
        return std::nullopt;
    }
    const QString path = QString::fromLocal8Bit(folder);
    if (!QDir().mkpath(path)) {
        ADD_FAILURE() << "cannot make the picture folder " << folder;
        return std::nullopt;
    }
    return path;
}

// Built as a fixture member before SetUp runs, so it records the theme as it was before the test
// changed anything.
ThemeRestorer::ThemeRestorer() : m_palette(QApplication::palette()), m_mode(ui::appThemeMode().value()) {}

ThemeRestorer::~ThemeRestorer() {
    QApplication::setPalette(m_palette);
    ui::appThemeMode().set(m_mode);
}

void ScreenshotTest::SetUp() {
    const std::optional<QString> folder = screenshotFolder();
    if (!folder) {
        GTEST_SKIP() << kNoScreenshotFolder;
    }
    m_folder = *folder;
}

}  // namespace mivor::test
