// At any moment at most one button of a dialog is drawn as the one Return
// presses, and Return presses that one; while Return means something else
// (a question dismissed, the deck name moving on, a link run) no button is
// drawn so. Checked in the confirmations, the deck dialog and "Custom
// language:", in both themes, after 0, 1 and 2 Tabs from where a user
// starts: "drawn as the default" is read from the pixels, as the button
// looks against how it looks when it is no default.

#include "ui/common/one_shot.h"
#include "ui/decks/custom_language_dialog.h"
#include "ui/decks/deck_dialog.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/confirm_delete.h"
#include "ui/foundation/question_dialog.h"

#include "../common/scoped_app_style.h"
#include "../support/settle.h"
#include "../support/window_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace mivor::ui {
namespace dialog_default_button {
namespace {

QCoro::Task<DeckRefreshResults> awaitJobs(OneShot<DeckRefreshResults> jobs) {
    co_return co_await jobs;
}

class DialogDefaultButtonTest;

struct DefaultRow {
    const char* name;
    // Opens the dialog over `page` and brings the focus to where the Tabs
    // start; answers the dialog the keys go to.
    std::function<QDialog*(DialogDefaultButtonTest&, QWidget* page)> open;
    // The control with the focus after 0, 1 and 2 Tabs ("a|b": either, where
    // the platform decides the order).
    std::vector<QString> focus;
    friend void PrintTo(const DefaultRow& row, std::ostream* os) { *os << row.name; }
};

class DialogDefaultButtonTest : public testing::TestWithParam<std::tuple<DefaultRow, ThemeMode, int>> {
public:
    DialogDefaultButtonTest()
        : m_navigator(
              [](const RouteSettings& settings) -> std::unique_ptr<Route> {
                  return Route::page(RouteSettings{settings.name, NavDirection::forward}, NavDirection::forward,
                                     [] { return new QWidget; });
              },
              nullptr) {
        appThemeMode().set(std::get<1>(GetParam()));
        m_applier = std::make_unique<ThemeApplier>(nullptr);
        m_navigator.setGeometry(40, 40, 760, 700);
        m_navigator.show();
        EXPECT_TRUE(m_navigator.showInitialRoute("/page"));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_navigator, test::kUiWaitMs));
    }

    ~DialogDefaultButtonTest() override {
        if (!m_jobs.isCompleted()) {
            m_jobs.complete(DeckRefreshResults{});
            test::settle();
        }
        for (int round = 0; round < 3; ++round) {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<QDialog*>(top); dialog != nullptr && dialog->isVisible()) {
                    dialog->reject();
                }
            }
            test::settle();
        }
        appThemeMode().set(ThemeMode::light);
        m_applier.reset();
    }

    // The top dialog named `name`, once it has the keyboard.
    static QDialog* shownDialog(const QString& name) {
        test::settle();
        QDialog* found = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == name && top->isVisible()) {
                found = qobject_cast<QDialog*>(top);
            }
        }
        if (found == nullptr) {
            ADD_FAILURE() << "no " << name.toStdString();
            return nullptr;
        }
        EXPECT_TRUE(test::waitUntilActive(*found));
        test::settle();
        return found;
    }

    static void press(Qt::Key key) {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target != nullptr ? target : QApplication::activeWindow(), key);
        test::settle();
    }

    template <typename Task>
    void run(Task task) {
        m_running.emplace([](Task running) -> QCoro::Task<void> { co_await running; }(std::move(task)));
    }

    // "Edit deck" with the refresh link, which runs until the test ends.
    QDialog* openEditDeck(QWidget* page) {
        DeckDialogOptions options;
        options.title = QStringLiteral("Edit deck");
        options.confirmLabel = QStringLiteral("Save");
        options.initialName = "German";
        options.initialTargetLanguages = {"deu", "fra"};
        options.onRefresh = [this]() -> QCoro::Task<DeckRefreshResults> { return awaitJobs(m_jobs); };
        run(showDeckDialog(page, std::move(options)));
        return shownDialog(QStringLiteral("deckDialog"));
    }

    std::optional<QCoro::Task<void>> m_running;

private:
    test::ScopedAppStyle m_style;
    std::unique_ptr<ThemeApplier> m_applier;
    AppNavigator m_navigator;
    OneShot<DeckRefreshResults> m_jobs;

public:
    QWidget* page() { return m_navigator.currentRoute()->page(); }
};

QDialog* deleteConfirmation(DialogDefaultButtonTest& test, QWidget* page) {
    test.run(confirmDelete(page, QStringLiteral("\"Hund\" will be permanently deleted.")));
    return DialogDefaultButtonTest::shownDialog(QStringLiteral("confirmDeleteDialog"));
}

// Every answer changes something: the dialog itself has the focus.
QDialog* saveChanges(DialogDefaultButtonTest& test, QWidget* page) {
    Question question{.name = QStringLiteral("saveChangesDialog"),
                      .title = QStringLiteral("Save the changes?"),
                      .message = QString(),
                      .answers = {QuestionAnswer{QStringLiteral("No"), QStringLiteral("questionNo")},
                                  QuestionAnswer{QStringLiteral("Yes"), QStringLiteral("questionYes")}},
                      .safeAnswer = std::nullopt};
    test.run(askQuestion(page, std::move(question)));
    return DialogDefaultButtonTest::shownDialog(QStringLiteral("saveChangesDialog"));
}

// "New deck" with a name, so that "Create" takes part, from its opening.
QDialog* newDeck(DialogDefaultButtonTest& test, QWidget* page) {
    DeckDialogOptions options;
    options.title = QStringLiteral("New deck");
    options.confirmLabel = QStringLiteral("Create");
    test.run(showDeckDialog(page, std::move(options)));
    QDialog* dialog = DialogDefaultButtonTest::shownDialog(QStringLiteral("deckDialog"));
    if (dialog != nullptr) {
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Reisen"));
        test::settle();
    }
    return dialog;
}

// "Edit deck" from its refresh link, the stop before its buttons.
QDialog* editDeckFromTheLink(DialogDefaultButtonTest& test, QWidget* page) {
    QDialog* dialog = test.openEditDeck(page);
    for (int tab = 0; tab < 20 && dialog != nullptr && QApplication::focusWidget() != nullptr &&
                      QApplication::focusWidget()->objectName() != QStringLiteral("refresh_schedule_and_stats");
         ++tab) {
        DialogDefaultButtonTest::press(Qt::Key_Tab);
    }
    return dialog;
}

// "Custom language:" from the target picker, a code typed.
QDialog* customLanguage(DialogDefaultButtonTest& test, QWidget* page) {
    QDialog* deck = test.openEditDeck(page);
    if (deck == nullptr) {
        return nullptr;
    }
    DialogDefaultButtonTest::press(Qt::Key_Tab);
    DialogDefaultButtonTest::press(Qt::Key_Tab);
    DialogDefaultButtonTest::press(Qt::Key_Return);
    DialogDefaultButtonTest::press(Qt::Key_Tab);
    DialogDefaultButtonTest::press(Qt::Key_Home);
    DialogDefaultButtonTest::press(Qt::Key_Return);
    QDialog* custom = DialogDefaultButtonTest::shownDialog(QStringLiteral("customLanguageDialog"));
    if (custom != nullptr) {
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("xyz"));
        test::settle();
    }
    return custom;
}

// The dialog's own push buttons.
std::vector<QPushButton*> buttonsOf(QDialog& dialog) {
    std::vector<QPushButton*> buttons;
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->window() == &dialog && button->isVisible()) {
            buttons.push_back(button);
        }
    }
    return buttons;
}

// The buttons drawn as the default: each looks otherwise than it does as
// no default.
std::vector<QString> drawnAsDefault(QDialog& dialog) {
    std::vector<QString> drawn;
    for (QPushButton* button : buttonsOf(dialog)) {
        const QImage shown = button->grab().toImage();
        const bool wasDefault = button->isDefault();
        button->setDefault(false);
        const QImage plain = button->grab().toImage();
        button->setDefault(wasDefault);
        if (shown != plain) {
            drawn.push_back(button->objectName());
        }
    }
    return drawn;
}

std::vector<QString> defaults(QDialog& dialog) {
    std::vector<QString> named;
    for (QPushButton* button : buttonsOf(dialog)) {
        if (button->isDefault()) {
            named.push_back(button->objectName());
        }
    }
    return named;
}

TEST_P(DialogDefaultButtonTest, TheButtonDrawnAsTheDefaultIsTheOneReturnPresses) {
    const auto& [row, theme, tabs] = GetParam();
    QPointer<QDialog> dialog = row.open(*this, page());
    ASSERT_NE(dialog, nullptr);
    for (int tab = 0; tab < tabs; ++tab) {
        press(Qt::Key_Tab);
    }
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    const QString focusName = focused == dialog ? QStringLiteral("<dialog>") : focused->objectName();
    const QString where = row.focus.at(static_cast<std::size_t>(tabs));
    ASSERT_TRUE(where.split(QLatin1Char('|')).contains(focusName)) << focusName.toStdString();

    // Return presses the focused push button, and nothing else does it.
    auto* focusedButton = qobject_cast<QPushButton*>(focused);
    const std::vector<QString> expected =
        focusedButton != nullptr ? std::vector<QString>{focusedButton->objectName()} : std::vector<QString>{};
    EXPECT_EQ(defaults(*dialog), expected);
    EXPECT_EQ(drawnAsDefault(*dialog), expected);

    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> spies;
    for (QPushButton* button : buttonsOf(*dialog)) {
        spies.emplace_back(button->objectName(), std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked));
    }
    press(Qt::Key_Return);
    std::vector<QString> pressed;
    for (const auto& [name, spy] : spies) {
        for (int click = 0; click < spy->count(); ++click) {
            pressed.push_back(name);
        }
    }
    EXPECT_EQ(pressed, expected);
}

INSTANTIATE_TEST_SUITE_P(
    ConfirmationsAndDeckDialogs, DialogDefaultButtonTest,
    testing::Combine(
        testing::Values(
            DefaultRow{"DeleteConfirmation", deleteConfirmation, {"cancelButton", "deleteButton", "cancelButton"}},
            DefaultRow{"SaveChanges", saveChanges, {"<dialog>", "questionNo", "questionYes"}},
            DefaultRow{"NewDeck", newDeck, {"name_field", "source_language_dropdown", "target_language_dropdown"}},
            DefaultRow{"EditDeckFromTheLink",
                       editDeckFromTheLink,
                       {"refresh_schedule_and_stats", "cancelButton", "confirmButton"}},
            DefaultRow{"CustomLanguage", customLanguage, {"custom_language_input", "okButton|cancelButton", "okButton|cancelButton"}}),
        testing::Values(ThemeMode::light, ThemeMode::dark), testing::Values(0, 1, 2)),
    [](const auto& row) {
        return std::string(std::get<0>(row.param).name) +
               (std::get<1>(row.param) == ThemeMode::dark ? "_Dark_" : "_Light_") +
               std::to_string(std::get<2>(row.param)) + "Tabs";
    });

}  // namespace
}  // namespace dialog_default_button
}  // namespace mivor::ui
