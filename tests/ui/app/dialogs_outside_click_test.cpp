// Which dialogs a click outside closes: one row per dialog, each opened over
// a page of a navigator the way its screen opens it, within the window and
// centred on it. A dialog that closes on one answers as its Cancel or Close
// does; the deck dialog, the move dialog and the bulk dialog holding text
// stay open, with what was typed, and keep the keyboard (the bulk dialog
// holding text stays open at Escape too, and closes at Cancel). The press goes
// through the window system's path, where Qt's modality drops what a modal
// dialog blocks.

#include "ui/add_phrase/add_phrase_bulk_dialog.h"
#include "ui/decks/deck_dialog.h"
#include "ui/decks_common/move_phrases_deck_dialog.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/confirm_delete.h"
#include "ui/practice/practice_evaluation_dialog.h"
#include "ui/practice/practice_settings_dialog.h"
#include "ui/search/search_options_dialog.h"

#include "../support/sample_dialogs.h"
#include "../support/screen_world.h"
#include "../support/settle.h"
#include "../support/window_frames.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

using test::ScreenWorld;

QCoro::Task<bool> deletePhrase(QWidget* page) {
    co_return co_await confirmDelete(page, QStringLiteral("\"Hund\" will be permanently deleted."));
}

QCoro::Task<bool> deleteDeck(QWidget* page) {
    co_return co_await confirmDelete(page, QStringLiteral("Reisen will be permanently deleted."),
                                     QStringLiteral("Delete deck?"));
}

QCoro::Task<bool> evaluate(QWidget* page) {
    co_await showPracticeEvaluationDialog(page, test::sampleEvaluationFields());
    co_return false;
}

QCoro::Task<bool> practiceOptions(QWidget* page) {
    co_await showPracticeSettingsDialog(page, test::samplePracticeSettingsFields());
    co_return false;
}

QCoro::Task<bool> searchOptions(QWidget* page) {
    SearchOptionsDialogHandlers handlers;
    handlers.onOptionsChanged = [](const db::SearchOptions&) {};
    handlers.onOrderChanged = [](const std::vector<dict::v1::Dictionary>&) {};
    handlers.onResetOrder = [] {};
    QPointer<SearchOptionsDialog> dialog =
        new SearchOptionsDialog(db::SearchOptions{}, {}, handlers, page);
    co_await showSearchOptionsDialog(page, dialog);
    co_return false;
}

QCoro::Task<void> storeNothing(std::vector<app::BulkPhrase>) {
    co_return;
}

QCoro::Task<bool> bulkAdd(QWidget* page) {
    QPointer<AddPhraseBulkDialog> dialog = new AddPhraseBulkDialog(
        storeNothing, [] {}, page);
    const int code = co_await showAddPhraseBulkDialog(page, dialog);
    co_return code == QDialog::Accepted;
}

// Typed or pasted text keeps the dialog open.
QCoro::Task<bool> bulkAddWithText(QWidget* page) {
    QPointer<AddPhraseBulkDialog> dialog = new AddPhraseBulkDialog(
        storeNothing, [] {}, page);
    dialog->textArea()->setPlainText(QStringLiteral("Hund\ndog"));
    const int code = co_await showAddPhraseBulkDialog(page, dialog);
    co_return code == QDialog::Accepted;
}

QCoro::Task<bool> deckDialog(QWidget* page) {
    DeckDialogOptions options;
    options.title = QStringLiteral("New deck");
    options.confirmLabel = QStringLiteral("Create");
    const std::optional<DeckDialogResult> result =
        co_await showDeckDialog(page, std::move(options));
    co_return result.has_value();
}

QCoro::Task<void> moveNowhere(std::string) {
    co_return;
}

QCoro::Task<bool> movePhrases(QWidget* page) {
    std::vector<db::Deck> targets{ScreenWorld::makeDeck("d2", "Reisen")};
    const std::optional<bool> moved = co_await showMovePhrasesDeckDialog(page, 2, std::move(targets), moveNowhere);
    co_return moved.has_value();
}

struct DialogRow {
    const char* name;
    std::function<QCoro::Task<bool>(QWidget*)> open;
    // The dialog's object name.
    const char* dialog;
    bool closesOnOutsideClick;
    // The text a dialog that holds typed text still holds after the click.
    const char* keptText = nullptr;

    friend void PrintTo(const DialogRow& row, std::ostream* os) { *os << row.name; }
};

class DialogOutsideClickTest : public testing::TestWithParam<DialogRow> {
protected:
    DialogOutsideClickTest()
        : m_navigator(
              [](const RouteSettings& settings) -> std::unique_ptr<Route> {
                  return Route::page(RouteSettings{settings.name, NavDirection::forward},
                                     NavDirection::forward, [] { return new QWidget; });
              },
              nullptr) {
        m_navigator.setGeometry(40, 20, 700, 560);
        m_navigator.show();
        EXPECT_TRUE(m_navigator.showInitialRoute("/decks"));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_navigator, test::kUiWaitMs));
    }

    AppNavigator m_navigator;
};

QCoro::Task<void> runInto(std::function<QCoro::Task<bool>(QWidget*)> open, QWidget* page,
                          std::optional<bool>* answer) {
    *answer = co_await open(page);
}

TEST_P(DialogOutsideClickTest, AClickOutsideClosesItAsCancelOrLeavesItOpen) {
    const DialogRow& row = GetParam();
    std::optional<bool> answer;
    auto running = runInto(row.open, m_navigator.currentRoute()->page(), &answer);
    QPointer<QDialog> dialog = m_navigator.findChild<QDialog*>(QString::fromUtf8(row.dialog));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog, test::kUiWaitMs));
    // Placed and framed as the window system shows it (Qt's own copy of a
    // frame follows a window manager late).
    ASSERT_TRUE(test::waitForWindowSystem({&m_navigator, dialog.data()}, [] { return true; }, test::kUiWaitMs));
    test::settle();
    ASSERT_FALSE(dialog->geometry().contains(m_navigator.mapToGlobal(QPoint(4, 4))));
    // Within the window and centred on it.
    const QRect window = test::windowPlace(m_navigator).frame;
    const QRect frame = test::windowPlace(*dialog).frame;
    EXPECT_LE(frame.height(), window.height());
    EXPECT_LE(std::abs(frame.center().x() - window.center().x()), 1);
    EXPECT_LE(std::abs(frame.center().y() - window.center().y()), 1);

    QTest::mouseClick(m_navigator.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    // The X11 platform activates the window pressed on, blocked or not.
    m_navigator.windowHandle()->requestActivate();
    test::settle();

    if (row.closesOnOutsideClick) {
        EXPECT_EQ(answer, std::optional<bool>(false));
        EXPECT_TRUE(dialog == nullptr || !dialog->isVisible());
        EXPECT_EQ(m_navigator.depth(), 1U);
    } else {
        EXPECT_FALSE(answer.has_value());
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        if (row.keptText != nullptr) {
            EXPECT_EQ(dialog->findChild<QPlainTextEdit*>(QStringLiteral("bulkText"))->toPlainText(),
                      QString::fromUtf8(row.keptText));
        }
        // The dialog kept the keyboard: Escape, pressed as the user presses
        // it, reaches it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == dialog->windowHandle(); },
                                    test::kUiWaitMs));
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
        test::settle();
        if (row.keptText != nullptr) {
            // Escape spares typed text as the click does; Cancel closes.
            EXPECT_FALSE(answer.has_value());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->findChild<QPlainTextEdit*>(QStringLiteral("bulkText"))->toPlainText(),
                      QString::fromUtf8(row.keptText));
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("bulkCancel")),
                              Qt::LeftButton);
            test::settle();
        }
        EXPECT_EQ(answer, std::optional<bool>(false));
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryDialog, DialogOutsideClickTest,
    testing::Values(DialogRow{"DeletePhrase", deletePhrase, "confirmDeleteDialog", true},
                    DialogRow{"DeleteDeck", deleteDeck, "confirmDeleteDialog", true},
                    DialogRow{"PracticeEvaluation", evaluate, "practiceEvaluationDialog", true},
                    DialogRow{"PracticeOptions", practiceOptions, "practiceSettingsDialog", true},
                    DialogRow{"SearchOptions", searchOptions, "search_options_dialog", true},
                    DialogRow{"BulkAdd", bulkAdd, "addPhraseBulkDialog", true},
                    DialogRow{"BulkAddWithText", bulkAddWithText, "addPhraseBulkDialog", false, "Hund\ndog"},
                    DialogRow{"DeckDialog", deckDialog, "deckDialog", false},
                    DialogRow{"MovePhrases", movePhrases, "movePhrasesDeckDialog", false}),
    [](const testing::TestParamInfo<DialogRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui
