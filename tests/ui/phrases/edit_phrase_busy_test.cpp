// The phrase editor while the worker answers late: what the user types while
// a read is on its way stays in the field, and a write that outlasts the
// client's usual ten seconds ends with the worker's own answer, not with a
// failure of work the worker still does.

#include "edit_phrase_test_world.h"

#include "ui/decks_common/deck_dropdown.h"
#include "ui/phrases/edit_phrase_answer_history.h"
#include "ui/phrases/edit_phrase_form.h"

#include "../support/window_manager.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::ui::edit_phrase_test {
namespace {

using namespace std::chrono_literals;

void startSave(EditPhraseScreen& screen) {
    startGuarded([](EditPhraseScreen* page) -> QCoro::Task<void> { co_await page->save(); }(&screen), "test",
                 "save");
}

void startForgot(EditorWorld& world, EditPhraseScreen& screen) {
    startGuarded(screen.markForgotten(), "test", "forgot");
    test::settle();
    world.answer(QStringLiteral("recordWrongAnswerDialog"), QStringLiteral("questionYes"));
}

void typeInto(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
}

// An action the worker answers late, while the user types into the cue
// field: the opening's read of the phrase, or a save's or an "I forgot"'s
// write (their read of the phrase follows the write). The content field is
// left alone: it shows what the worker holds once the action is done.
struct ReadRow {
    const char* name;
    // The requests held: the opening's read, or the action's write.
    std::function<bool(const app::ToWorker&)> held;
    // Runs the action on the open editor (nothing: the opening's own read).
    std::function<void(EditorWorld&, EditPhraseScreen&)> act;
};

TEST(EditPhraseBusyTest, TextTypedWhileThePhraseIsReadStaysInTheField) {
    const auto read = [](const app::ToWorker& request) { return request.holds<app::PhraseGetByUuidRequest>(); };
    const ReadRow rows[] = {
        {"opening", read, nullptr},
        {"save", [](const app::ToWorker& r) { return r.holds<app::PhraseUpdateRequest>(); },
         [](EditorWorld&, EditPhraseScreen& screen) { startSave(screen); }},
        {"I forgot", [](const app::ToWorker& r) { return r.holds<app::PhraseRecordAnswerRequest>(); },
         [](EditorWorld& world, EditPhraseScreen& screen) { startForgot(world, screen); }},
    };
    for (const ReadRow& row : rows) {
        SCOPED_TRACE(row.name);
        EditorWorld world;
        if (!row.act) {
            world.hold = row.held;
        }
        EditPhraseScreen& screen = world.open();
        if (row.act) {
            world.hold = row.held;
            row.act(world, screen);
            test::settle();
        }
        // Meanwhile the stored content changed (another device's edit, synchronised).
        world.stored.content = "der Hund (stored)";
        typeInto(screen.form()->cueField(), QStringLiteral("the hound"));
        world.hold = nullptr;
        world.release([](const app::ToWorker&) { return true; });
        test::settle();

        EXPECT_EQ(screen.form()->cueField()->text(), QStringLiteral("the hound"));
        EXPECT_EQ(screen.form()->contentField()->text(), QString::fromStdString(world.stored.content));
        EXPECT_EQ(screen.phrase().content, world.stored.content);
        EXPECT_TRUE(screen.hasUnsavedChanges());
        EXPECT_FALSE(world.anyError());
    }
}

TEST(EditPhraseBusyTest, ARefreshStillShowsTheStoredTextsOverTheDiscardedOnes) {
    EditorWorld world;
    EditPhraseScreen& screen = world.open();
    typeInto(screen.form()->contentField(), QStringLiteral("discarded"));
    startGuarded(screen.refresh(), "test", "refresh");
    test::settle();
    world.answer(QStringLiteral("discardChangesDialog"), QStringLiteral("questionYes"));
    test::settle();
    EXPECT_EQ(screen.form()->contentField()->text(), QStringLiteral("der Hund"));
    EXPECT_FALSE(screen.hasUnsavedChanges());
}

// A write of the editor held past the client's usual ten-second wait, then
// answered by the worker.
struct WriteRow {
    const char* name;
    std::function<bool(const app::ToWorker&)> held;
    std::function<void(EditorWorld&, EditPhraseScreen&)> act;
    const char* success;
    const char* failurePrefix;
};

TEST(EditPhraseBusyTest, AWriteThatOutlastsTenSecondsEndsWithTheWorkersAnswer) {
    const WriteRow rows[] = {
        {"update", [](const app::ToWorker& r) { return r.holds<app::PhraseUpdateRequest>(); },
         [](EditorWorld&, EditPhraseScreen& screen) {
             typeInto(screen.form()->contentField(), QStringLiteral("die Katze"));
             startSave(screen);
         },
         "Phrase saved", "Error saving phrase: "},
        {"answer deletion", [](const app::ToWorker& r) { return r.holds<app::PhraseCancelAnswerRequest>(); },
         [](EditorWorld&, EditPhraseScreen& screen) {
             screen.toggleAnswerDeletion(screen.answers().front());
             startSave(screen);
         },
         "Phrase saved", "Error saving phrase: "},
        {"I forgot", [](const app::ToWorker& r) { return r.holds<app::PhraseRecordAnswerRequest>(); },
         [](EditorWorld& world, EditPhraseScreen& screen) { startForgot(world, screen); }, "Submitted a wrong answer",
         "Error recording answer: "},
    };
    for (const WriteRow& row : rows) {
        SCOPED_TRACE(row.name);
        EditorWorld world;
        world.setHistory({core::Answer(kNow - 2 * kDay, true), core::Answer(kNow - kDay, false)});
        EditPhraseScreen& screen = world.open();
        world.hold = row.held;
        row.act(world, screen);
        test::settle();
        world.timers.advance(10s);
        test::settle();
        EXPECT_FALSE(world.anyError());
        EXPECT_TRUE(screen.busy());

        world.timers.advance(40s);
        test::settle();
        world.hold = nullptr;
        world.release([](const app::ToWorker&) { return true; });
        test::settle();
        EXPECT_FALSE(world.anyError());
        EXPECT_TRUE(world.shownInfo(row.success));
        EXPECT_FALSE(screen.busy());
        EXPECT_FALSE(world.log.containsStartingWith("main", core::LogLevel::severe, row.failurePrefix));
    }
}

// The deck list the client gave up on is said in the dropdown, not shown as a
// load that still runs; a refresh that loads it shows the decks.
TEST(EditPhraseBusyTest, ADeckLoadThatFailedSaysSoInTheDropdownUntilARefreshLoadsIt) {
    EditorWorld world;
    world.hold = [](const app::ToWorker& r) { return r.holds<app::DeckGetAllRequest>(); };
    EditPhraseScreen& screen = world.open();
    auto* dropdown = screen.form()->findChild<DeckDropdown*>();
    ASSERT_NE(dropdown, nullptr);
    const auto shown = [dropdown](const char* name) {
        return dropdown->findChild<QWidget*>(QString::fromUtf8(name))->isVisible();
    };
    EXPECT_TRUE(shown("deckDropdownLoading"));
    world.timers.advance(10s);
    test::settle();
    EXPECT_TRUE(world.anyError());
    EXPECT_FALSE(shown("deckDropdownLoading"));
    EXPECT_TRUE(shown("deckDropdownFailed"));

    world.hold = nullptr;
    startGuarded(screen.refresh(), "test", "refresh");
    test::settle();
    EXPECT_FALSE(shown("deckDropdownFailed"));
    EXPECT_TRUE(shown("deckDropdownFace"));
}

// A render while the deck menu is open (an answer arriving, a mark set)
// leaves the menu open.
TEST(EditPhraseBusyTest, TheDeckMenuStaysOpenThroughARender) {
    EditorWorld world;
    world.setHistory({core::Answer(kNow - kDay, true)});
    EditPhraseScreen& screen = world.open();
    auto* dropdown = screen.form()->findChild<DeckDropdown*>();
    ASSERT_NE(dropdown, nullptr);
    dropdown->toggleMenu();
    ASSERT_TRUE(QTest::qWaitFor([dropdown] { return dropdown->isMenuOpen(); }, test::kUiWaitMs));
    screen.toggleAnswerCorrectness(screen.answers().front());
    test::settle();
    EXPECT_TRUE(dropdown->isMenuOpen());
    dropdown->menu()->close();
}

// --- A success frees the page before its read-back -------------------------------

bool isRead(const app::ToWorker& request) {
    return request.holds<app::PhraseGetByUuidRequest>();
}

// The answers table as it stands, oldest first: "1" for a row shown
// correct, "0" for one shown wrong, "x" for one marked deleted.
std::string shownTable(const EditPhraseScreen& screen) {
    const AnswerHistoryModel* model = screen.answerHistory()->model();
    std::string shown;
    for (int row = model->rowCount() - 1; row >= 0; --row) {
        const QModelIndex cell = model->index(row, AnswerHistoryModel::correctness);
        shown += cell.data(AnswerHistoryModel::kDeletedRole).toBool()
                     ? 'x'
                     : (cell.data(AnswerHistoryModel::kCorrectRole).toBool() ? '1' : '0');
    }
    return shown;
}

// The answers the table's rows stand for, oldest first.
std::vector<core::Answer> shownAnswers(const EditPhraseScreen& screen) {
    const AnswerHistoryModel* model = screen.answerHistory()->model();
    std::vector<core::Answer> shown;
    for (int row = model->rowCount() - 1; row >= 0; --row) {
        shown.push_back(model->answerAt(row));
    }
    return shown;
}

std::string written(const std::vector<core::Answer>& answers) {
    std::string text;
    for (const core::Answer& answer : answers) {
        text += answer.correct ? '1' : '0';
    }
    return text;
}

// Two answers a day apart, the older right and the newer wrong.
std::vector<core::Answer> rightThenWrong() {
    return {core::Answer(kNow - 2 * kDay - 1'234'567'891, true), core::Answer(kNow - kDay - 55'555'555, false)};
}

// A Save or a confirmed "I forgot" whose read of the stored phrase waits
// behind the worker's other work: "Delete" and "I forgot" are back as the
// outcome is said, and text typed then stays when the read comes.
struct SuccessRow {
    const char* name;
    // Starts the action; `saved` turns true when Save gives true.
    std::function<void(EditorWorld&, EditPhraseScreen&, bool& saved)> act;
    const char* said;
    bool gives;
    // The table shows the history as stored from the message on.
    bool tableAsStored;
};

TEST(EditPhraseBusyTest, ASuccessFreesTheButtonsAsItIsSaidAndTextTypedThenStays) {
    const SuccessRow rows[] = {
        {"save",
         [](EditorWorld&, EditPhraseScreen& screen, bool& saved) {
             typeInto(screen.form()->contentField(), QStringLiteral("die Katze"));
             screen.toggleAnswerCorrectness(screen.answers().front());
             startGuarded([](EditPhraseScreen* page, bool& done) -> QCoro::Task<void> {
                 done = co_await page->save();
             }(&screen, saved),
                          "test", "save");
         },
         "Phrase saved", true, true},
        {"I forgot", [](EditorWorld& world, EditPhraseScreen& screen, bool&) { startForgot(world, screen); },
         "Submitted a wrong answer", false, false},
    };
    for (const SuccessRow& row : rows) {
        SCOPED_TRACE(row.name);
        EditorWorld world;
        world.setHistory({core::Answer(kNow - kDay, true)});
        EditPhraseScreen& screen = world.open();
        world.hold = isRead;
        bool saved = false;
        row.act(world, screen, saved);
        test::settle();
        ASSERT_TRUE(world.shownInfo(row.said));
        EXPECT_FALSE(screen.busy());
        EXPECT_TRUE(screen.deleteButton()->isEnabled());
        EXPECT_TRUE(screen.iForgotButton()->isEnabled());
        EXPECT_TRUE(screen.saveButton()->isEnabled());
        // Save has given its result: "Yes" of "Save the changes?" leaves now.
        EXPECT_EQ(saved, row.gives);
        if (row.tableAsStored) {
            EXPECT_EQ(shownAnswers(screen), world.history());
        }

        typeInto(screen.form()->cueField(), QStringLiteral("typed after"));
        world.hold = nullptr;
        world.release(isRead);
        test::settle();
        EXPECT_EQ(screen.form()->cueField()->text(), QStringLiteral("typed after"));
        EXPECT_EQ(screen.phrase().content, world.stored.content);
        EXPECT_EQ(screen.form()->contentField()->text(), QString::fromStdString(world.stored.content));
        EXPECT_EQ(screen.answers().size(), world.history().size());
        EXPECT_FALSE(world.anyError());
    }
}

constexpr const char* kMarksDropped = "Unsaved answer changes cleared: those answers changed meanwhile";

// A Save whose read of the stored phrase waits: from "Phrase saved" on the
// table shows the answers as stored, and its controls work on them.
struct SavedTableRow {
    const char* name;
    // Marked before Save (indices into the answers as opened, oldest first).
    std::vector<std::size_t> toggled;
    std::vector<std::size_t> deleted;
    // After the message, the newest row shown is marked deleted.
    bool markAfter;
    // Meanwhile another device stores this history (oldest first, "1"/"0"),
    // before the read-back is answered.
    const char* otherDevice;
    const char* atMessage;
    const char* afterRead;
    bool dropSaid;
    // The stored history once a second Save has run.
    const char* stored;
};

TEST(EditPhraseBusyTest, FromPhraseSavedTheTableShowsTheAnswersAsStored) {
    const SavedTableRow rows[] = {
        {"deletion", {}, {0}, false, nullptr, "0", "0", false, "0"},
        {"flip", {1}, {}, false, nullptr, "11", "11", false, "11"},
        {"deletion and flip", {1}, {0}, false, nullptr, "1", "1", false, "1"},
        {"mark made after the message", {1}, {}, true, nullptr, "11", "1x", false, "1"},
        {"mark on an answer changed meanwhile", {1}, {}, true, "10", "11", "10", true, "10"},
    };
    for (const SavedTableRow& row : rows) {
        SCOPED_TRACE(row.name);
        EditorWorld world;
        world.setHistory(rightThenWrong());
        EditPhraseScreen& screen = world.open();
        const std::vector<core::Answer> opened = screen.answers();
        for (const std::size_t i : row.toggled) {
            screen.toggleAnswerCorrectness(opened[i]);
        }
        for (const std::size_t i : row.deleted) {
            screen.toggleAnswerDeletion(opened[i]);
        }
        world.hold = isRead;
        QTest::mouseClick(screen.saveButton(), Qt::LeftButton);
        test::settle();
        ASSERT_TRUE(world.shownInfo("Phrase saved"));
        EXPECT_EQ(shownTable(screen), row.atMessage);
        EXPECT_EQ(shownAnswers(screen), world.history());

        if (row.markAfter) {
            screen.answerHistory()->press(0, AnswerHistoryModel::deletion);
            EXPECT_EQ(screen.deletedAnswers(), AnswerMarks{world.history().back().timestamp});
        }
        if (row.otherDevice != nullptr) {
            std::vector<core::Answer> changed = rightThenWrong();
            for (std::size_t i = 0; i < changed.size(); ++i) {
                changed[i].correct = row.otherDevice[i] == '1';
            }
            world.setHistory(changed);
        }
        world.hold = nullptr;
        world.release(isRead);
        test::settle();
        EXPECT_EQ(shownTable(screen), row.afterRead);
        EXPECT_EQ(world.shownInfo(kMarksDropped), row.dropSaid);

        QTest::mouseClick(screen.saveButton(), Qt::LeftButton);
        test::settle();
        EXPECT_EQ(written(world.history()), row.stored);
        EXPECT_EQ(shownAnswers(screen), world.history());
        EXPECT_FALSE(world.anyError());
    }
}

// Save pressed twice quickly while a Save's read-back waits: one Save, which
// reads first, then stores what the field shows.
TEST(EditPhraseBusyTest, SaveTwiceQuicklyDuringTheReadBackRunsOneSaveThatReadsFirst) {
    EditorWorld world;
    EditPhraseScreen& screen = world.open();
    world.hold = isRead;
    typeInto(screen.form()->contentField(), QStringLiteral("die Katze"));
    QTest::mouseClick(screen.saveButton(), Qt::LeftButton);
    test::settle();
    ASSERT_TRUE(world.shownInfo("Phrase saved"));
    ASSERT_FALSE(screen.busy());

    typeInto(screen.form()->cueField(), QStringLiteral("the cat"));
    QTest::mouseClick(screen.saveButton(), Qt::LeftButton);
    QTest::mouseClick(screen.saveButton(), Qt::LeftButton);
    test::settle();
    EXPECT_TRUE(screen.busy());
    world.hold = nullptr;
    world.release(isRead);
    test::settle();

    EXPECT_EQ(world.phraseTraffic(),
              (std::vector<std::string>{"get", "update", "get", "get", "update", "get"}));
    const auto updates = world.sent<app::PhraseUpdateRequest>();
    ASSERT_EQ(updates.size(), 2U);
    EXPECT_EQ(updates[1].content, "die Katze");
    EXPECT_EQ(updates[1].cue, "the cat");
    EXPECT_EQ(screen.form()->contentField()->text(), QStringLiteral("die Katze"));
    EXPECT_EQ(screen.form()->cueField()->text(), QStringLiteral("the cat"));
    EXPECT_FALSE(screen.hasUnsavedChanges());
    EXPECT_FALSE(screen.busy());
}

// A Save pressed while an "I forgot"'s read waits stores what the fields
// show, and the page shows what it stored: the older read no longer puts
// the stored texts into the fields.
TEST(EditPhraseBusyTest, ASavePressedDuringTheReadOfIForgotKeepsTheFieldsItStored) {
    EditorWorld world;
    EditPhraseScreen& screen = world.open();
    typeInto(screen.form()->contentField(), QStringLiteral("die Katze"));
    const auto isUpdate = [](const app::ToWorker& r) { return r.holds<app::PhraseUpdateRequest>(); };
    world.hold = [isUpdate](const app::ToWorker& r) { return isRead(r) || isUpdate(r); };
    startForgot(world, screen);
    test::settle();
    ASSERT_TRUE(world.shownInfo("Submitted a wrong answer"));
    QTest::mouseClick(screen.saveButton(), Qt::LeftButton);
    test::settle();
    // The worker answers in order: the read of "I forgot" (the texts stored
    // before), then the Save's update.
    world.release(isRead);
    world.hold = nullptr;
    world.release(isUpdate);
    test::settle();

    EXPECT_EQ(world.stored.content, "die Katze");
    EXPECT_EQ(screen.form()->contentField()->text(), QStringLiteral("die Katze"));
    EXPECT_FALSE(screen.hasUnsavedChanges());
    EXPECT_EQ(world.history().size(), 1U);
}

// "Yes" of "Save the changes?" leaves as "Phrase saved" is said, while the
// read-back still waits.
TEST(EditPhraseBusyTest, YesToSaveTheChangesLeavesAsTheSaveIsSaid) {
    EditorWorld world;
    EditPhraseScreen& screen = world.open();
    typeInto(screen.form()->contentField(), QStringLiteral("die Katze"));
    world.hold = isRead;
    startGuarded(screen.handleBack(), "test", "back");
    test::settle();
    world.answer(QStringLiteral("saveChangesDialog"), QStringLiteral("questionYes"));
    test::settle();
    world.navigator->finishTransition();
    test::settle();
    EXPECT_TRUE(world.shownInfo("Phrase saved"));
    EXPECT_TRUE(world.closed);
    world.hold = nullptr;
    world.release(isRead);
    test::settle();
    EXPECT_FALSE(world.anyError());
}

// Leaving after "Phrase saved", while the read-back still waits, asks
// nothing about the edits just saved: what was stored is the page's
// reference as it is said.
struct SavedEditRow {
    const char* name;
    std::function<void(EditPhraseScreen&)> edit;
};

TEST(EditPhraseBusyTest, LeavingAfterPhraseSavedAsksNothingBeforeTheReadBack) {
    const SavedEditRow rows[] = {
        {"texts",
         [](EditPhraseScreen& screen) {
             typeInto(screen.form()->contentField(), QStringLiteral("die Katze"));
         }},
        {"deck", [](EditPhraseScreen& screen) { screen.form()->deckDropdown()->choose(kD2); }},
    };
    for (const SavedEditRow& row : rows) {
        SCOPED_TRACE(row.name);
        EditorWorld world;
        EditPhraseScreen& screen = world.open();
        world.hold = isRead;
        row.edit(screen);
        QTest::mouseClick(screen.saveButton(), Qt::LeftButton);
        test::settle();
        ASSERT_TRUE(world.shownInfo("Phrase saved"));

        startGuarded(screen.handleBack(), "test", "back");
        test::settle();
        EXPECT_EQ(world.dialog(QStringLiteral("saveChangesDialog")), nullptr);
        world.navigator->finishTransition();
        test::settle();
        EXPECT_TRUE(world.closed);
        world.hold = nullptr;
        world.release(isRead);
        test::settle();
        EXPECT_FALSE(world.anyError());
    }
}

// After a confirmed "I forgot" the keyboard is back on the button once the
// busy state ends, unless the user has put it elsewhere meanwhile.
struct ForgotFocusRow {
    const char* name;
    bool recordFails;
    bool userMovesToTheCue;
};

TEST(EditPhraseBusyTest, AfterAConfirmedIForgotTheFocusComesBackToIt) {
    const ForgotFocusRow rows[] = {
        {"stored", false, false},
        {"failed", true, false},
        {"moved by the user", false, true},
    };
    for (const ForgotFocusRow& row : rows) {
        SCOPED_TRACE(row.name);
        EditorWorld world;
        EditPhraseScreen& screen = world.open();
        ASSERT_TRUE(test::waitUntilActive(*world.window()));
        const auto isRecord = [](const app::ToWorker& r) { return r.holds<app::PhraseRecordAnswerRequest>(); };
        world.hold = isRecord;
        if (row.recordFails) {
            world.fail = [isRecord](const app::ToWorker& r) -> std::optional<std::string> {
                if (isRecord(r)) {
                    return std::string("database is locked");
                }
                return std::nullopt;
            };
        }
        screen.iForgotButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(screen.iForgotButton(), Qt::Key_Space);
        test::settle();
        world.answer(QStringLiteral("recordWrongAnswerDialog"), QStringLiteral("questionYes"));
        ASSERT_TRUE(test::waitUntilActive(*world.window()));
        test::settle();
        ASSERT_TRUE(screen.busy());
        EXPECT_NE(QApplication::focusWidget(), screen.iForgotButton());
        if (row.userMovesToTheCue) {
            screen.form()->cueField()->setFocus(Qt::MouseFocusReason);
        }
        world.hold = nullptr;
        world.release(isRecord);
        test::settle();
        ASSERT_FALSE(screen.busy());
        QWidget* expected = row.userMovesToTheCue ? static_cast<QWidget*>(screen.form()->cueField())
                                                   : static_cast<QWidget*>(screen.iForgotButton());
        EXPECT_EQ(QApplication::focusWidget(), expected)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
        EXPECT_EQ(world.shownError("Error recording answer: database is locked"), row.recordFails);
    }
}

// A save started by a key keeps the keyboard where the key was: a Save
// button keeps it throughout; the cue field, whose Return saves, gives it
// up while the save runs, so the text saved is the text typed, and has it
// again once the save has ended, stored or failed, unless the user has put
// it elsewhere meanwhile.
struct SaveFocusRow {
    const char* name;
    // The control the key is pressed on.
    std::function<QWidget*(EditPhraseScreen&)> control;
    Qt::Key key;
    bool updateFails;
    bool userMovesToTheContent;
    friend void PrintTo(const SaveFocusRow& row, std::ostream* os) { *os << row.name; }
};

class EditPhraseSaveFocusTest : public testing::TestWithParam<SaveFocusRow> {};

TEST_P(EditPhraseSaveFocusTest, TheFocusStaysOrComesBackToWhereTheKeyWas) {
    const SaveFocusRow& row = GetParam();
    EditorWorld world;
    EditPhraseScreen& screen = world.open();
    ASSERT_TRUE(test::waitUntilActive(*world.window()));
    const auto isUpdate = [](const app::ToWorker& r) { return r.holds<app::PhraseUpdateRequest>(); };
    world.hold = isUpdate;
    if (row.updateFails) {
        world.fail = [isUpdate](const app::ToWorker& r) -> std::optional<std::string> {
            if (isUpdate(r)) {
                return std::string("database is locked");
            }
            return std::nullopt;
        };
    }
    QWidget* control = row.control(screen);
    control->setFocus(Qt::TabFocusReason);
    test::settle();
    QTest::keyClick(control, row.key);
    test::settle();
    ASSERT_TRUE(screen.busy());
    if (row.userMovesToTheContent) {
        screen.form()->contentField()->setFocus(Qt::MouseFocusReason);
    }
    world.hold = nullptr;
    world.release(isUpdate);
    test::settle();
    ASSERT_FALSE(screen.busy());
    EXPECT_EQ(world.shownInfo("Phrase saved"), !row.updateFails);
    QWidget* expected = row.userMovesToTheContent ? screen.form()->contentField() : control;
    const auto name = [](const QWidget* widget) {
        return widget != nullptr ? widget->objectName().toStdString() : std::string("nothing");
    };
    EXPECT_EQ(QApplication::focusWidget(), expected) << name(QApplication::focusWidget());
}

INSTANTIATE_TEST_SUITE_P(
    Table, EditPhraseSaveFocusTest,
    testing::Values(
        SaveFocusRow{"HeaderSaveBySpace", [](EditPhraseScreen& s) -> QWidget* { return s.headerSaveButton(); },
                     Qt::Key_Space, false, false},
        SaveFocusRow{"FormSaveByReturn", [](EditPhraseScreen& s) -> QWidget* { return s.form()->saveButton(); },
                     Qt::Key_Return, false, false},
        SaveFocusRow{"BottomSaveByKeypadEnter", [](EditPhraseScreen& s) -> QWidget* { return s.saveButton(); },
                     Qt::Key_Enter, false, false},
        SaveFocusRow{"BottomSaveFailing", [](EditPhraseScreen& s) -> QWidget* { return s.saveButton(); },
                     Qt::Key_Space, true, false},
        SaveFocusRow{"CueFieldByReturn", [](EditPhraseScreen& s) -> QWidget* { return s.form()->cueField(); },
                     Qt::Key_Return, false, false},
        SaveFocusRow{"CueFieldFailing", [](EditPhraseScreen& s) -> QWidget* { return s.form()->cueField(); },
                     Qt::Key_Return, true, false},
        SaveFocusRow{"CueFieldThenMovedByTheUser",
                     [](EditPhraseScreen& s) -> QWidget* { return s.form()->cueField(); }, Qt::Key_Return, false,
                     true}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui::edit_phrase_test
