// Pictures of the open dial, one per ray, in two window sizes and both
// themes, for looking at by eye. Written only when MIVOR_SCREENSHOT_DIR names
// a folder (the Xvfb run sets it); skipped otherwise.

#include "ui/common/skip_duration_selector.h"

#include "../support/screenshots.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPalette>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <cstdlib>

namespace mivor::ui {
namespace {

// Only the window and button roles are set; every other role keeps the default palette's colour.
QPalette darkPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x12, 0x14, 0x18));
    palette.setColor(QPalette::WindowText, QColor(0xE3, 0xE3, 0xE3));
    palette.setColor(QPalette::Button, QColor(0x2A, 0x2D, 0x33));
    palette.setColor(QPalette::ButtonText, QColor(0xE3, 0xE3, 0xE3));
    return palette;
}

TEST(SkipDurationScreenshotTest, DialOnEachRay) {
    const std::optional<QString> folder = test::screenshotFolder();
    if (!folder) {
        GTEST_SKIP() << test::kNoScreenshotFolder;
    }
    // Two sizes, two themes and three rays give twelve pictures.
    for (const QSize size : {QSize(1280, 800), QSize(600, 900)}) {
        for (const bool dark : {false, true}) {
            for (int ray = 0; ray < 3; ++ray) {
                // A fresh window for each picture, so no open dial or theme carries over from the
                // pass before.
                QWidget window;
                if (dark) {
                    window.setPalette(darkPalette());
                    window.setAutoFillBackground(true);
                }
                window.resize(size);
                auto* selector = new SkipDurationSelector(new QPushButton(QStringLiteral("SKIP")), {},
                                                          false, 48, &window);
                // The control is centred 100 px above the bottom edge, so its middle lies at y =
                // height − 80, where the press lands.
                selector->setGeometry(size.width() / 2 - 50, size.height() - 100, 100, 40);
                window.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

                // The control's centre, which is where the press must land to open the dial.
                const QPoint origin(size.width() / 2, size.height() - 80);
                QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, origin);
                // 150 px out along the ray, well past 48 px, so a value is shown in the picture.
                const QPointF reach = skip_duration::scaleDirection(ray, true) * 150;
                // Fifteen 10 px steps, so the dial follows a path to the end point instead of
                // jumping straight to it.
                for (int step = 1; step <= 15; ++step) {
                    QTest::mouseMove(window.windowHandle(), origin + (reach * step / 15).toPoint());
                }
                const QString name = QStringLiteral("%1/dial_%2x%3_%4_ray%5.png")
                                         .arg(*folder)
                                         .arg(size.width())
                                         .arg(size.height())
                                         .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                         .arg(ray);
                // Grabbed while the button is still held, so the dial is open in the picture.
                EXPECT_TRUE(window.grab().save(name)) << name.toStdString();
                // The release closes the dial before this window is destroyed at the end of the
                // pass.
                QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {},
                                    origin + reach.toPoint());
            }
        }
    }
}

}  // namespace
}  // namespace mivor::ui
