// Pictures of a text selection dragged from the first of two phrase cards
// into the second inside a screen shell, in two window sizes and both
// themes, for looking at by eye. Written only when MIVOR_SCREENSHOT_DIR
// names a folder (the Xvfb run sets it); skipped otherwise.

#include "ui/common/fake_primary_channel.h"
#include "ui/common/phrase_card.h"
#include "ui/common/selectable_text.h"
#include "ui/common/selection_area.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_theme.h"
#include "ui/shell/screen_shell.h"

#include "../support/screenshots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMargins>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdlib>
#include <memory>

namespace mivor::ui {
namespace {

// A card as the lists show it: the cue only, so its text belongs to the
// shell's selection, with a grey subtitle and a trailing menu button.
PhraseCard* selectionShotCard(const char* cue, const QString& subtitle) {
    PhraseCardFields fields;
    fields.phrase.content = "Inhalt";
    fields.phrase.cue = cue;
    auto* menu = new QToolButton;
    menu->setText(QStringLiteral("⋮"));
    fields.trailing = menu;
    fields.subtitle = subtitle;
    fields.margin = QMargins(0, 0, 0, 8);
    fields.borderRadius = 8;
    return new PhraseCard(std::move(fields));
}

TEST(SelectionScreenshotTest, DragAcrossTwoCards) {
    const std::optional<QString> folder = test::screenshotFolder();
    if (!folder) {
        GTEST_SKIP() << test::kNoScreenshotFolder;
    }
    const test::ThemeRestorer restorer;
    // Keeps the drag's selection out of the display's real primary selection.
    const test::ScopedFakePrimaryChannel channel;
    for (const QSize size : {QSize(1280, 800), QSize(600, 900)}) {
        for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
            appThemeMode().set(mode);
            QApplication::setPalette(appPalette(mode));
            PhraseCard* first = selectionShotCard(
                "The quick brown fox jumps over the lazy dog near the riverbank at dawn",
                QStringLiteral("Added: 2024-03-05 07:08"));
            PhraseCard* second = selectionShotCard("Good morning, how did you sleep?",
                                                   QStringLiteral("Added: 2024-03-06 18:40"));
            ScreenShellOptions options;
            options.title = QStringLiteral("Phrases");
            options.helpText = QStringLiteral("Help");
            options.children = {first, second};

            QWidget window;
            auto* layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* shell = new ScreenShell(std::move(options));
            layout->addWidget(shell);
            window.resize(size);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            QTest::qWait(30);

            // From inside the first cue's text to inside the second's (fixed
            // offsets: the text boxes are as wide as the card, the texts not).
            SelectableText* from = first->cueText();
            SelectableText* to = second->cueText();
            ASSERT_NE(from, nullptr);
            ASSERT_NE(to, nullptr);
            const QPoint start = from->mapTo(&window, QPoint(100, from->height() / 2));
            const QPoint end = to->mapTo(&window, QPoint(80, to->height() / 2));
            QWindow* handle = window.windowHandle();
            QTest::mousePress(handle, Qt::LeftButton, {}, start);
            QTest::mouseMove(handle, (start + end) / 2);
            QTest::mouseMove(handle, end);
            QTest::mouseRelease(handle, Qt::LeftButton, {}, end);
            QTest::qWait(30);
            const QString selected = shell->selectionArea()->selectedContent().value_or(QString());
            EXPECT_TRUE(selected.contains(QStringLiteral("riverbank"))) << selected.toStdString();
            EXPECT_TRUE(selected.contains(QStringLiteral("Good"))) << selected.toStdString();

            const QString path = QStringLiteral("%1/selection_%2x%3_%4.png")
                                     .arg(*folder)
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(mode == ThemeMode::dark ? QStringLiteral("dark")
                                                                  : QStringLiteral("light"));
            EXPECT_TRUE(window.grab().save(path));
        }
    }
}

}  // namespace
}  // namespace mivor::ui
