#pragma once

// What the picture tests share. Pictures are for a person to look at and are
// written only when MIVOR_SCREENSHOT_DIR names a folder (the Xvfb run sets
// it); the offscreen run skips them. A test that switches the theme puts the
// application's palette and theme back when it ends, so the tests after it
// start in the theme they expect.

#include "ui/foundation/app_globals.h"

#include <gtest/gtest.h>

#include <QPalette>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <optional>
#include <ostream>

namespace mivor::ui {

// Themes in failure messages and row names as their names.
void PrintTo(ThemeMode mode, std::ostream* out);

}  // namespace mivor::ui

namespace mivor::test {

// What a skipped picture test says.
inline constexpr const char* kNoScreenshotFolder = "MIVOR_SCREENSHOT_DIR is not set";

// The folder MIVOR_SCREENSHOT_DIR names, made when missing; absent when the
// variable is unset or empty, and then the caller skips. A folder that
// cannot be made is a failure (and absent).
std::optional<QString> screenshotFolder();

// What the screen shows where `window` stands, frame included, with the
// dialogs and menus over it (which a grab of the widget leaves out).
QPixmap grabScreenOver(const QWidget& window);

// Puts back the application's palette and theme mode it found.
class ThemeRestorer {
public:
    ThemeRestorer();
    ~ThemeRestorer();

    ThemeRestorer(const ThemeRestorer&) = delete;
    ThemeRestorer& operator=(const ThemeRestorer&) = delete;

private:
    QPalette m_palette;
    ui::ThemeMode m_mode;
};

// A picture test: skipped without the folder, which m_folder then names;
// the theme is put back after it.
class ScreenshotTest : public testing::Test {
protected:
    void SetUp() override;

    QString m_folder;
    const ThemeRestorer m_restorer;
};

}  // namespace mivor::test
