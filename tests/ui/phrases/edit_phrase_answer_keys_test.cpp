// The answers table of the phrase editor worked by key, as a keyboard user
// works it: a control's cell reached by the arrow keys and pressed with
// Space, Return or keypad Enter marks its answer as a click on it does, and
// does nothing where a click does nothing; the keyboard stays on its cell
// as the marks are shown; Save stores exactly the marks made by key.

#include "edit_phrase_test_world.h"

#include "ui/phrases/edit_phrase_form.h"

#include "../support/settle.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <ostream>
#include <string>
#include <vector>

namespace mivor::ui::edit_phrase_test {
namespace {

using Column = AnswerHistoryModel::Column;

// Oldest first: correct, wrong, correct, a day apart.
std::vector<core::Answer> threeDailyAnswers() {
    return {core::Answer(kNow - 3 * kDay, true), core::Answer(kNow - 2 * kDay, false),
            core::Answer(kNow - 1 * kDay, true)};
}

enum class ControlPress { none, click, space, returnKey, keypadEnter };

const char* pressName(ControlPress press) {
    switch (press) {
        case ControlPress::none:
            return "nothing";
        case ControlPress::click:
            return "click";
        case ControlPress::space:
            return "Space";
        case ControlPress::returnKey:
            return "Return";
        case ControlPress::keypadEnter:
            return "keypad Enter";
    }
    return "";
}

// How the editor stands as the control is pressed.
enum class EditorStanding {
    enabled,
    // A Save's write is on its way.
    busy,
    // The answer is marked deleted.
    deletedAnswer,
    // "Phrase saved" is said, the read of the stored phrase held back: the
    // table shows the history as saved.
    savedReadHeld,
};

// What a press leaves: the editor's marks and what the table shows of the
// pressed answer.
struct ControlOutcome {
    AnswerMarks toggled;
    AnswerMarks deleted;
    bool shownCorrect = false;
    bool shownDeleted = false;
    bool operator==(const ControlOutcome&) const = default;
};

struct ControlRow {
    const char* name;
    EditorStanding standing;
    Column column;
    // Whether a click on it marks its answer.
    bool acts;

    friend void PrintTo(const ControlRow& row, std::ostream* out) { *out << row.name; }
};

// The editor's window takes the keyboard, as the window manager gives it.
void activateEditor(EditorWorld& world) {
    QWidget* window = world.window()->window();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window, test::kUiWaitMs));
}

void typeIntoContent(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
}

// The middle answer's control of `row`, on a fresh editor, reached by the
// arrow keys from where the table takes the focus and pressed once.
ControlOutcome pressControlOnce(const ControlRow& row, ControlPress press) {
    EditorWorld world;
    world.setHistory(threeDailyAnswers());
    EditPhraseScreen& screen = world.open();
    activateEditor(world);
    const core::Answer middle = screen.answers().at(1);
    if (row.standing == EditorStanding::deletedAnswer) {
        screen.toggleAnswerDeletion(middle);
    }
    if (row.standing == EditorStanding::savedReadHeld) {
        // The oldest answer deleted and saved: the middle one stays in row 1.
        screen.toggleAnswerDeletion(screen.answers().at(0));
        world.hold = [](const app::ToWorker& request) { return request.holds<app::PhraseGetByUuidRequest>(); };
        startGuarded([](EditPhraseScreen* page) -> QCoro::Task<void> { co_await page->save(); }(&screen), "test",
                     "save");
        test::settle();
        EXPECT_TRUE(world.shownInfo("Phrase saved"));
        EXPECT_FALSE(screen.busy());
        EXPECT_EQ(screen.answerHistory()->model()->rowCount(), 2);
    }
    if (row.standing == EditorStanding::busy) {
        typeIntoContent(screen.form()->contentField(), QStringLiteral("die Katze"));
        world.hold = [](const app::ToWorker& request) { return request.holds<app::PhraseUpdateRequest>(); };
        startGuarded([](EditPhraseScreen* page) -> QCoro::Task<void> { co_await page->save(); }(&screen), "test",
                     "save");
        test::settle();
        EXPECT_TRUE(screen.busy());
    }
    AnswerHistoryTable* table = screen.answerHistory()->view();
    AnswerHistoryModel* model = screen.answerHistory()->model();
    table->setFocus(Qt::TabFocusReason);
    test::settle();
    EXPECT_EQ(table->currentIndex(), model->index(0, Column::correctness));
    QTest::keyClick(table, Qt::Key_Down);
    if (row.column == Column::deletion) {
        QTest::keyClick(table, Qt::Key_Right);
    }
    const QModelIndex target = model->index(1, row.column);
    EXPECT_EQ(table->currentIndex(), target);

    switch (press) {
        case ControlPress::none:
            break;
        case ControlPress::click:
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(target).center());
            break;
        case ControlPress::space:
            QTest::keyClick(table, Qt::Key_Space);
            break;
        case ControlPress::returnKey:
            QTest::keyClick(table, Qt::Key_Return);
            break;
        case ControlPress::keypadEnter:
            QTest::keyClick(table, Qt::Key_Enter, Qt::KeypadModifier);
            break;
    }
    test::settle();
    if (press != ControlPress::click && press != ControlPress::none) {
        // The keyboard stays where it was as the rows are shown anew.
        EXPECT_EQ(QApplication::focusWidget(), table);
        EXPECT_EQ(table->currentIndex(), model->index(1, row.column));
    }
    ControlOutcome outcome{screen.toggledAnswers(), screen.deletedAnswers(),
                    model->index(1, Column::correctness).data(AnswerHistoryModel::kCorrectRole).toBool(),
                    model->index(1, Column::number).data(AnswerHistoryModel::kDeletedRole).toBool()};
    world.hold = nullptr;
    world.release([](const app::ToWorker&) { return true; });
    test::settle();
    return outcome;
}

class AnswerControlKeysTest : public testing::TestWithParam<ControlRow> {};

// Each key does on a control what a click on it does, the click being the
// reference: marks where it marks, nothing where it does nothing.
TEST_P(AnswerControlKeysTest, SpaceReturnAndKeypadEnterDoWhatAClickDoes) {
    const ControlRow& row = GetParam();
    const ControlOutcome untouched = pressControlOnce(row, ControlPress::none);
    const ControlOutcome clicked = pressControlOnce(row, ControlPress::click);
    EXPECT_EQ(clicked != untouched, row.acts) << "the click as the reference";
    for (const ControlPress press : {ControlPress::space, ControlPress::returnKey, ControlPress::keypadEnter}) {
        SCOPED_TRACE(pressName(press));
        EXPECT_EQ(pressControlOnce(row, press), clicked);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Controls, AnswerControlKeysTest,
    testing::Values(ControlRow{"CorrectnessEnabled", EditorStanding::enabled, Column::correctness, true},
                    ControlRow{"DeleteEnabled", EditorStanding::enabled, Column::deletion, true},
                    ControlRow{"CorrectnessWhileBusy", EditorStanding::busy, Column::correctness, false},
                    ControlRow{"DeleteWhileBusy", EditorStanding::busy, Column::deletion, false},
                    ControlRow{"CorrectnessOfADeletedAnswer", EditorStanding::deletedAnswer, Column::correctness, false},
                    ControlRow{"UndeleteOfADeletedAnswer", EditorStanding::deletedAnswer, Column::deletion, true},
                    ControlRow{"CorrectnessAfterPhraseSavedWithTheReadHeld", EditorStanding::savedReadHeld,
                               Column::correctness, true},
                    ControlRow{"DeleteAfterPhraseSavedWithTheReadHeld", EditorStanding::savedReadHeld, Column::deletion,
                               true}),
    [](const auto& row) { return std::string(row.param.name); });

// Five answers: two flipped and one deleted by key, then Save by key. The
// worker stores exactly those marks, and Tab goes on from Save.
TEST(AnswerControlKeysSaveTest, SaveStoresExactlyTheMarksMadeByKey) {
    EditorWorld world;
    std::vector<core::Answer> five;
    for (int day = 5; day >= 1; --day) {
        five.emplace_back(kNow - day * kDay, day % 2 == 1);
    }
    world.setHistory(five);
    EditPhraseScreen& screen = world.open();
    activateEditor(world);
    AnswerHistoryTable* table = screen.answerHistory()->view();
    table->setFocus(Qt::TabFocusReason);
    test::settle();
    // Rows are newest first: row 0 is five[4].
    QTest::keyClick(table, Qt::Key_Space);  // flips five[4]
    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Return);  // flips five[2]
    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Right);
    QTest::keyClick(table, Qt::Key_Enter, Qt::KeypadModifier);  // deletes five[1]
    test::settle();
    ASSERT_EQ(screen.toggledAnswers().size(), 2U);
    ASSERT_EQ(screen.deletedAnswers().size(), 1U);

    QPushButton* save = nullptr;
    for (int tab = 0; tab < 20 && save == nullptr; ++tab) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
        if (button != nullptr && button->text() == QStringLiteral("Save")) {
            save = button;
        }
    }
    ASSERT_NE(save, nullptr) << "Tab reaches no Save";
    QTest::keyClick(save, Qt::Key_Return);
    test::settle();

    std::vector<core::Answer> expected = {five[0], five[2], five[3], five[4]};
    expected[1].correct = !expected[1].correct;
    expected[3].correct = !expected[3].correct;
    const std::vector<core::Answer> stored = world.history();
    ASSERT_EQ(stored.size(), expected.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stored[i].timestamp, expected[i].timestamp);
        EXPECT_EQ(stored[i].correct, expected[i].correct);
    }
    EXPECT_TRUE(world.shownInfo("Phrase saved"));
    EXPECT_FALSE(world.anyError());

    // The keyboard goes on from Save.
    QWidget* const from = QApplication::focusWidget();
    ASSERT_NE(from, nullptr);
    QTest::keyClick(from, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_NE(QApplication::focusWidget(), from);
}

}  // namespace
}  // namespace mivor::ui::edit_phrase_test
