// The dialogs that take colours from the theme, at a switch of it while
// they are open: each looks after the switch, both ways, as the same dialog
// opened in that theme. With MIVOR_SCREENSHOT_DIR set, the switched
// pictures are written there for looking at.

#include "ui/dictionary/dict_dialog.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/question_dialog.h"
#include "ui/input_history/input_history_item_card.h"
#include "ui/input_history/input_history_popup.h"

#include "../common/scoped_app_style.h"
#include "../common/task_probe.h"
#include "../support/picture_difference.h"
#include "../support/sample_dialogs.h"
#include "../support/screenshots.h"
#include "../support/settle.h"
#include "../support/window_manager.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace mivor::ui {
namespace {

// Selects which dialog OpenedThemedDialog builds; each value has its own branch in that
// constructor's switch, so a new value needs a new branch or m_shown stays null and the test stops
// at its assertion.
enum class ThemedDialog { question, inputHistory, dictionary };

// One parameter row of the suite: name becomes the test instance's name and part of the screenshot
// file names, dialog picks what is opened.
struct ThemedDialogRow {
    const char* name;
    ThemedDialog dialog;

    // Lets gtest print a row by its name in failure messages instead of dumping the struct's
    // bytes.
    friend void PrintTo(const ThemedDialogRow& row, std::ostream* out) { *out << row.name; }
};

// One dialog of the row opened over a window of its own, in the theme of
// the moment.
class OpenedThemedDialog {
public:
    // The host is sized and shown before any dialog opens, so every dialog has a visible parent to
    // open over; each branch leaves m_shown pointing at the dialog to picture.
    explicit OpenedThemedDialog(ThemedDialog which) {
        m_host.resize(800, 900);
        m_host.show();
        switch (which) {
            case ThemedDialog::question: {
                Question question{
                    .name = QStringLiteral("themeQuestion"),
                    .title = QStringLiteral("Delete the phrase?"),
                    .message = QStringLiteral("It goes with its answers."),
                    .answers = {QuestionAnswer{QStringLiteral("Cancel"), QStringLiteral("cancel")},
                                QuestionAnswer{.label = QStringLiteral("Delete"),
                                               .key = QStringLiteral("delete"),
                                               .emphasised = true}},
                    .safeAnswer = 0};
                // The probe keeps the asking task alive for as long as the dialog is open;
                // askQuestion hands back a task, not the dialog.
                m_question = std::make_unique<test::TaskProbe<std::optional<std::size_t>>>(
                    askQuestion(&m_host, std::move(question)));
                test::settle();
                // The question's dialog is reachable only as a child of the host carrying the
                // object name given in Question::name.
                m_shown = m_host.findChild<QDialog*>(QStringLiteral("themeQuestion"));
                break;
            }
            case ThemedDialog::inputHistory: {
                auto dialog = std::make_unique<InputHistoryDialog>(std::nullopt, &m_host);
                dialog->show();
                app::DisplayHistoryItem item;
                item.content = "der Hund, die Katze";
                item.cue = "the dog, the cat";
                dialog->setItems({item});
                test::settle();
                // The entry's words as chips.
                if (InputHistoryItemCard* card = dialog->card(0)) {
                    // If card(0) is null the click is skipped, and both openings are pictured
                    // without chips alike.
                    QTest::mouseClick(card->splitButton(), Qt::LeftButton);
                }
                m_shown = dialog.get();
                // m_owned is declared after m_host, so it is destroyed first and the host has no
                // child left to delete a second time.
                m_owned = std::move(dialog);
                break;
            }
            case ThemedDialog::dictionary: {
                DictDialogConfig config = test::sampleDictConfig();
                auto dialog = std::make_unique<DictDialog>(std::move(config), nullptr, &m_host);
                dialog->show();
                m_shown = dialog.get();
                m_owned = std::move(dialog);
                break;
            }
        }
        test::settle();
        // Pictured once the window manager has given it the keyboard: a
        // focus mark shows only in a window that has it, and the two
        // openings compared must not differ by how soon that came.
        if (m_shown != nullptr) {
            EXPECT_TRUE(test::waitUntilActive(*m_shown));
            test::settle();
        }
    }

    // Rejecting ends the dialog (and lets the question's task finish) and settle processes that
    // before the members go, so the next opening starts with nothing left on screen.
    ~OpenedThemedDialog() {
        if (m_shown != nullptr) {
            m_shown->reject();
        }
        test::settle();
    }

    OpenedThemedDialog(const OpenedThemedDialog&) = delete;
    OpenedThemedDialog& operator=(const OpenedThemedDialog&) = delete;

    QDialog* shown() const { return m_shown; }
    // Both pictures are converted to one format, so differingPixels compares colours and not how
    // the grab happened to store them.
    QImage picture() const {
        return m_shown->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

private:
    QWidget m_host;
    std::unique_ptr<test::TaskProbe<std::optional<std::size_t>>> m_question;
    std::unique_ptr<QDialog> m_owned;
    // Not owning: it points into m_owned or at a child of m_host.
    QDialog* m_shown = nullptr;
};

class DialogThemeSwitchTest : public testing::TestWithParam<ThemedDialogRow> {
protected:
    // Every run starts light, so the first picture taken is the light one.
    DialogThemeSwitchTest() { appThemeMode().set(ThemeMode::light); }
    ~DialogThemeSwitchTest() override {
        // Set back to light while the applier still exists, so the application's look is light
        // again before the applier goes and the next test starts.
        appThemeMode().set(ThemeMode::light);
        m_applier.reset();
    }

    test::ScopedAppStyle m_style;
    // As the application applies the theme, without its fade.
    std::unique_ptr<ThemeApplier> m_applier = std::make_unique<ThemeApplier>(nullptr);
};

TEST_P(DialogThemeSwitchTest, AfterASwitchBothWaysTheDialogLooksAsOneOpenedInThatTheme) {
    const ThemedDialog which = GetParam().dialog;
    const OpenedThemedDialog live(which);
    ASSERT_NE(live.shown(), nullptr);
    const QImage freshLight = live.picture();

    // The switch happens while the dialog stays open, which is what is under test.
    appThemeMode().set(ThemeMode::dark);
    test::settle();
    const QImage liveDark = live.picture();
    appThemeMode().set(ThemeMode::light);
    test::settle();
    const QImage liveLight = live.picture();

    // Still dark while the second dialog opens, so freshDark is a dialog opened in that theme.
    appThemeMode().set(ThemeMode::dark);
    QImage freshDark;
    {
        // The inner scope closes this dialog and its host before the files are written or anything
        // is compared.
        const OpenedThemedDialog fresh(which);
        ASSERT_NE(fresh.shown(), nullptr);
        freshDark = fresh.picture();
    }
    if (const std::optional<QString> folder = test::screenshotFolder()) {
        const QString name =
            QStringLiteral("%1/dialog_switch_%2_").arg(*folder, QString::fromUtf8(GetParam().name));
        liveDark.save(name + QStringLiteral("dark.png"));
        liveLight.save(name + QStringLiteral("light.png"));
    }
    // Guard: if light and dark looked the same, the two equality checks below would prove nothing.
    ASSERT_GT(test::differingPixels(freshDark, freshLight), 0);
    EXPECT_EQ(test::differingPixels(liveDark, freshDark), 0) << "dark";
    EXPECT_EQ(test::differingPixels(liveLight, freshLight), 0) << "light";
}

// The name lambda turns each row's name into the instance name, which gtest needs to be letters,
// digits and underscores only, as these are.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogThemeSwitchTest,
    testing::Values(ThemedDialogRow{"QuestionWithAnEmphasisedAnswer", ThemedDialog::question},
                    ThemedDialogRow{"InputHistoryWithAnEntrySplit", ThemedDialog::inputHistory},
                    ThemedDialogRow{"Dictionary", ThemedDialog::dictionary}),
    [](const testing::TestParamInfo<ThemedDialogRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui
