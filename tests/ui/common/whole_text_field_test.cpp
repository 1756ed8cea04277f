// Every field whose text is stored, or searched, takes a text of any length
// whole: a paste far past a single-line field's default limit, then the
// field's own action, stores exactly the paste; a stored text past that
// limit is loaded and saved whole when the user edits only another field.

#include "ui/common/whole_text_field.h"

#include "ui/add_phrase/add_phrase_form.h"
#include "ui/decks/deck_dialog.h"
#include "ui/phrases/edit_phrase_form.h"
#include "ui/search/search_form.h"

#include "../add_phrase/add_phrase_test_world.h"
#include "../phrases/edit_phrase_test_world.h"
#include "manual_ui_timers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>
#include <string>

namespace mivor::ui {
namespace {

// Far past a single-line field's default limit of 32 767 characters.
const QString& longPaste() {
    // Built on the first call and then shared by every row. The letters cycle a to z, so a cut or
    // reordered text no longer compares equal.
    static const QString text = [] {
        QString letters;
        letters.reserve(100'000);
        for (int i = 0; i < 100'000; ++i) {
            // For example, i = 27 gives 'b', since 27 % 26 is 1.
            letters.append(QChar(u'a' + i % 26));
        }
        return letters;
    }();
    return text;
}

// What a user does to paste: the text on the clipboard, Ctrl+V in the
// focused field (replacing what it held).
void pasteInto(QLineEdit& field, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    field.setFocus(Qt::OtherFocusReason);
    // Selecting everything first makes Ctrl+V replace what the field already holds instead of
    // inserting at the cursor.
    field.selectAll();
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    test::settle();
}

void saveEditor(EditPhraseScreen& screen) {
    // The save coroutine is handed to startGuarded. The settle that follows lets its pending steps
    // run before callers read the sent requests.
    startGuarded([](EditPhraseScreen* editor) -> QCoro::Task<void> { co_await editor->save(); }(&screen), "test",
                 "save");
    test::settle();
}

struct StoredFieldRow {
    const char* name;
    // Pastes `text` into the field, runs the field's own action and gives
    // what was stored (or searched) of that field.
    std::function<std::string(const QString& text)> pasteAndStore;
    friend void PrintTo(const StoredFieldRow& row, std::ostream* os) { *os << row.name; }
};

// Pastes into one field, types "x" into the other so that neither is empty, and then adds with
// Return in the cue field. It gives back the pasted field's text as sent in the single create
// request.
std::string addThroughForm(const QString& text, bool content) {
    add_phrase_test::AddPhraseWorld world;
    AddPhraseScreen& screen = world.open();
    QLineEdit* pasted = screen.form()->field(content ? AddPhraseForm::Field::content : AddPhraseForm::Field::cue);
    QLineEdit* other = screen.form()->field(content ? AddPhraseForm::Field::cue : AddPhraseForm::Field::content);
    pasteInto(*pasted, text);
    other->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(other, "x");
    // Return in the cue field adds.
    QLineEdit* cue = screen.form()->cueField();
    cue->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(cue, Qt::Key_Return);
    test::settle();
    const auto creates = world.sent<app::PhraseCreateRequest>();
    // A count other than one records a failure and gives an empty string, so the caller's size
    // check fails as well without ending the run.
    if (creates.size() != 1) {
        ADD_FAILURE() << "creates: " << creates.size();
        return {};
    }
    return content ? creates[0].content : creates[0].cue;
}

std::string saveThroughEditor(const QString& text, bool content) {
    edit_phrase_test::EditorWorld world;
    EditPhraseScreen& screen = world.open();
    pasteInto(*(content ? screen.form()->contentField() : screen.form()->cueField()), text);
    saveEditor(screen);
    const auto updates = world.sent<app::PhraseUpdateRequest>();
    if (updates.size() != 1) {
        ADD_FAILURE() << "updates: " << updates.size();
        return {};
    }
    return content ? updates[0].content : updates[0].cue;
}

std::string nameThroughDeckDialog(const QString& text) {
    QWidget host;
    host.resize(600, 800);
    DeckDialogOptions options;
    options.title = QStringLiteral("New deck");
    options.confirmLabel = QStringLiteral("Create");
    // The dialog is parented to host but deleted by hand below, so the result is read while the
    // dialog still exists.
    auto* dialog = new DeckDialog(std::move(options), &host);
    host.show();
    dialog->open();
    test::settle();
    pasteInto(*dialog->nameField(), text);
    dialog->confirmButton()->click();
    test::settle();
    std::string name;
    if (dialog->result()) {
        name = dialog->result()->name;
    } else {
        ADD_FAILURE() << "no result";
    }
    // Deleted before host goes out of scope; the settle lets events queued by the deletion run.
    delete dialog;
    test::settle();
    return name;
}

std::string queryThroughSearchForm(const QString& text) {
    test::ManualUiTimers timers;
    std::string searched;
    SearchForm* form = nullptr;
    // The handler is built before `shown` exists, so it reaches the field through `form`, which is
    // set on the next line. There is no settle after Return, so `searched` is filled only if the
    // handler runs during the key click.
    SearchForm shown(SearchFormHandlers{[&] { searched = form->field()->text().toStdString(); }, [] {}, [] {}},
                     &timers);
    form = &shown;
    shown.show();
    test::settle();
    pasteInto(*shown.field(), text);
    QTest::keyClick(shown.field(), Qt::Key_Return);
    return searched;
}

class StoredFieldTest : public testing::TestWithParam<StoredFieldRow> {};

TEST_P(StoredFieldTest, APasteFarPastTheDefaultLimitIsStoredWhole) {
    const std::string stored = GetParam().pasteAndStore(longPaste());
    // The size is compared first to give a readable failure. The whole text is then checked with
    // EXPECT_TRUE, so a mismatch does not print two 100 000-character strings.
    EXPECT_EQ(stored.size(), static_cast<std::size_t>(longPaste().size()));
    EXPECT_TRUE(stored == longPaste().toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Fields, StoredFieldTest,
    testing::Values(StoredFieldRow{"AddContent", [](const QString& text) { return addThroughForm(text, true); }},
                    StoredFieldRow{"AddCue", [](const QString& text) { return addThroughForm(text, false); }},
                    StoredFieldRow{"EditorContent",
                                   [](const QString& text) { return saveThroughEditor(text, true); }},
                    StoredFieldRow{"EditorCue", [](const QString& text) { return saveThroughEditor(text, false); }},
                    StoredFieldRow{"DeckName", [](const QString& text) { return nameThroughDeckDialog(text); }},
                    StoredFieldRow{"SearchQuery",
                                   [](const QString& text) { return queryThroughSearchForm(text); }}),
    [](const testing::TestParamInfo<StoredFieldRow>& row) { return std::string(row.param.name); });

// A stored text past the default limit, untouched while another field is
// edited, comes back from the save whole.
TEST(StoredLongTextTest, TheEditorKeepsALongPhraseWhenOnlyItsCueIsEdited) {
    // At 40 000 characters the text is past the 32 767 limit but shorter than the paste.
    const std::string phrase = longPaste().left(40'000).toStdString();
    edit_phrase_test::EditorWorld world;
    world.stored.content = phrase;
    EditPhraseScreen& screen = world.open();
    // Loading a stored text past the limit must not by itself count as an unsaved change.
    EXPECT_FALSE(screen.hasUnsavedChanges());
    QLineEdit* cue = screen.form()->cueField();
    cue->setFocus(Qt::OtherFocusReason);
    // Moves the cursor to the end without selecting, so the typed text is appended. The stored cue
    // "the dog" plus " edited" gives the expected "the dog edited".
    cue->end(false);
    QTest::keyClicks(cue, " edited");
    saveEditor(screen);
    const auto updates = world.sent<app::PhraseUpdateRequest>();
    ASSERT_EQ(updates.size(), 1U);
    EXPECT_EQ(updates[0].content.size(), phrase.size());
    EXPECT_TRUE(updates[0].content == phrase);
    EXPECT_EQ(updates[0].cue, "the dog edited");
}

TEST(StoredLongTextTest, TheDeckDialogGivesBackALongNameItWasOpenedWith) {
    const std::string name = longPaste().left(40'000).toStdString();
    QWidget host;
    host.resize(600, 800);
    DeckDialogOptions options;
    options.title = QStringLiteral("Edit deck");
    options.confirmLabel = QStringLiteral("Save");
    options.initialName = name;
    // Declared after host, so the unique_ptr destroys the dialog before host is destroyed.
    auto dialog = std::make_unique<DeckDialog>(std::move(options), &host);
    host.show();
    dialog->open();
    test::settle();
    // No field is edited, so the result can only carry the name the dialog was opened with.
    dialog->confirmButton()->click();
    test::settle();
    ASSERT_TRUE(dialog->result());
    EXPECT_EQ(dialog->result()->name.size(), name.size());
    EXPECT_TRUE(dialog->result()->name == name);
}

}  // namespace
}  // namespace mivor::ui
