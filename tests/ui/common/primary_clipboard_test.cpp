/*
 * Tests copying text to the ordinary clipboard and the primary selection, and middle-click pasting
 * from that selection into text fields. ScopedFakePrimaryChannel records each text sent in `sent`,
 * answers reads with `primary`, counts them in `reads` and throws when `failing` is set. The free
 * tests drive PrimaryClipboard's tasks through test::runTask, which rethrows a task's exception.
 * The fixture shows two line edits and a plain text edit, installs PrimaryClipboardAutoCopy once
 * the window is active, and uninstalls it in TearDown. The last test runs only where the platform
 * has a real selection.
 */
#include "ui/common/primary_clipboard.h"
#include "ui/common/primary_clipboard_auto_copy.h"

#include "core/app_logger.h"
#include "fake_primary_channel.h"
#include "run_task.h"

#include "qt_printers.h"

#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>
#include <mutex>

namespace mivor::ui {
namespace {

using test::settle;

// The clipboard is cleared first, so the text read back at the end can only have come from this
// copyToAll, even though the channel throws.
TEST(PrimaryClipboardTest, CopyToAllSucceedsWhenThePrimarySelectionFails) {
    test::ScopedFakePrimaryChannel channel;
    channel->failing = true;
    QApplication::clipboard()->clear();
    EXPECT_NO_THROW(test::runTask(PrimaryClipboard::copyToAll(QStringLiteral("der Hund"))));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("der Hund"));
}

TEST(PrimaryClipboardTest, CopyToAllFillsBothSelections) {
    test::ScopedFakePrimaryChannel channel;
    test::runTask(PrimaryClipboard::copyToAll(QStringLiteral("die Katze")));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("die Katze"));
    // Exactly one entry shows the channel was written once, not once per clipboard.
    EXPECT_EQ(channel->sent, std::vector<QString>{QStringLiteral("die Katze")});
}

TEST(PrimaryClipboardTest, ChannelFailuresReachTheCallerOfSetText) {
    test::ScopedFakePrimaryChannel channel;
    channel->failing = true;
    // Unlike copyToAll, setText lets the channel's exception reach the caller through runTask.
    EXPECT_THROW(test::runTask(PrimaryClipboard::setText(QStringLiteral("x"))),
                 core::PlainException);
}

TEST(PrimaryClipboardTest, PlatformWithoutPrimarySelectionRefusesTheChannel) {
    if (QGuiApplication::clipboard()->supportsSelection()) {
        GTEST_SKIP() << "this platform has a primary selection";
    }
    QtPrimarySelectionChannel channel;
    // On such a platform the real channel refuses with a StateError rather than doing nothing.
    EXPECT_THROW(test::runTask(channel.setText(QStringLiteral("x"))), core::StateError);
    // copyToAll over the real channel still fills the ordinary clipboard.
    PrimaryClipboard::setChannel(nullptr);
    test::runTask(PrimaryClipboard::copyToAll(QStringLiteral("only here")));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("only here"));
}

// Two fields in a window, with auto-copy and the paste hook installed and a
// fake primary selection.
class PrimarySelectionFieldsTest : public testing::Test {
protected:
    void SetUp() override {
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        m_first = new QLineEdit;
        m_second = new QLineEdit;
        m_notes = new QPlainTextEdit;
        layout->addWidget(m_first);
        layout->addWidget(m_second);
        layout->addWidget(m_notes);
        layout->addStretch();
        m_window->resize(300, 300);
        m_window->show();
        // Focus and synthetic mouse events reach the widgets only once the window is exposed and
        // active.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        m_window->activateWindow();
        // Installed after activation, so the hook starts with the fields already shown.
        PrimaryClipboardAutoCopy::install();
    }

    // Uninstalling keeps the hook from outliving this window into later tests.
    void TearDown() override { PrimaryClipboardAutoCopy::uninstall(); }

    QWindow* handle() const { return m_window->windowHandle(); }

    // A middle press and release at a point of the window, then the turns
    // of the event loop the paste needs.
    void middleClick(QPoint windowPoint, Qt::KeyboardModifiers modifiers = {}) {
        // The click goes to the QWindow, so `windowPoint` is in window coordinates.
        QTest::mouseClick(handle(), Qt::MiddleButton, modifiers, windowPoint);
        settle();
    }

    // The window point over the character boundary `index` of a line edit.
    QPoint pointAtIndex(QLineEdit* field, int index) const {
        // The scan goes left to right along the field's middle line and returns the first x whose
        // cursor position equals `index`. In "abcdef", index 3 gives the first pixel that maps to
        // the boundary between c and d. If no x matches, the test is failed and (0,0) is returned.
        for (int x = 0; x < field->width(); ++x) {
            if (field->cursorPositionAt(QPoint(x, field->height() / 2)) == index) {
                return field->mapTo(m_window.get(), QPoint(x, field->height() / 2));
            }
        }
        ADD_FAILURE() << "no point at index " << index;
        return {};
    }

    // Declared before the widgets, so the channel is built before SetUp and destroyed after the
    // window.
    test::ScopedFakePrimaryChannel m_channel;
    // The window owns the three fields through its layout; the raw pointers only borrow them.
    std::unique_ptr<QWidget> m_window;
    QLineEdit* m_first = nullptr;
    QLineEdit* m_second = nullptr;
    QPlainTextEdit* m_notes = nullptr;
};

TEST_F(PrimarySelectionFieldsTest, SelectionsOfTheFocusedFieldGoToThePrimarySelection) {
    m_first->setText(QStringLiteral("a word here"));
    m_first->setFocus();
    settle();
    // settle() lets the focus change reach the tracker before it is checked.
    ASSERT_EQ(PrimaryClipboardAutoCopy::trackedField(), m_first);

    // In "a word here", start 2 and length 4 select "word".
    m_first->setSelection(2, 4);
    EXPECT_EQ(m_channel->sent, std::vector<QString>{QStringLiteral("word")});

    // The same text selected again without a collapse: nothing new.
    m_first->setSelection(2, 4);
    // A negative length selects backward: from 6 back to 2, the same "word". Nothing collapsed in
    // between, so nothing new is sent.
    m_first->setSelection(6, -4);
    EXPECT_EQ(m_channel->sent.size(), 1U);

    // After a click (a collapsed selection) it is sent again.
    m_first->setCursorPosition(1);
    // setCursorPosition collapsed the selection, so the same "word" counts as new and is sent
    // again.
    m_first->setSelection(2, 4);
    ASSERT_EQ(m_channel->sent.size(), 2U);
    EXPECT_EQ(m_channel->sent.back(), QStringLiteral("word"));

    // Extending sends the longer text.
    m_first->setSelection(2, 5);
    // Length 5 takes in the trailing space.
    EXPECT_EQ(m_channel->sent.back(), QStringLiteral("word "));

    // Another field starts afresh: the same text is sent again.
    m_second->setText(QStringLiteral("word"));
    m_second->setFocus();
    settle();
    m_second->selectAll();
    EXPECT_EQ(m_channel->sent.back(), QStringLiteral("word"));
    // Four sends in all: "word", "word", "word " and this field's "word".
    EXPECT_EQ(m_channel->sent.size(), 4U);
}

TEST_F(PrimarySelectionFieldsTest, PasswordFieldsAreNeverCopied) {
    m_first->setEchoMode(QLineEdit::Password);
    m_first->setText(QStringLiteral("secret"));
    m_first->setFocus();
    settle();
    // Even a whole selection in a password field must leave the channel untouched.
    m_first->selectAll();
    EXPECT_TRUE(m_channel->sent.empty());
}

TEST_F(PrimarySelectionFieldsTest, MiddleClickOnAnUnfocusedFieldPastesAtThePointedCharacter) {
    m_first->setText(QStringLiteral("abcdef"));
    m_second->setText(QStringLiteral("other"));
    m_second->setFocus();
    settle();
    m_channel->primary = QStringLiteral("XY");

    // Pasting at index 3 of "abcdef" gives "abcXYdef". The cursor ends at 3 + 2 = 5, the clicked
    // field takes focus and the selection is read once.
    middleClick(pointAtIndex(m_first, 3));
    EXPECT_EQ(m_first->text(), QStringLiteral("abcXYdef"));
    EXPECT_EQ(m_first->cursorPosition(), 5);
    EXPECT_FALSE(m_first->hasSelectedText());
    EXPECT_TRUE(m_first->hasFocus());
    EXPECT_EQ(m_second->text(), QStringLiteral("other"));
    EXPECT_EQ(m_channel->reads, 1);
}

TEST_F(PrimarySelectionFieldsTest, MiddleClickAwayFromFieldsPastesIntoTheFocusedOneAtItsSelection) {
    m_first->setText(QStringLiteral("hello"));
    m_first->setFocus();
    m_first->setSelection(1, 2);
    settle();
    m_channel->primary = QStringLiteral("XY");

    // This point lies in the stretch under the three fields, so the paste goes to the focused
    // field.
    middleClick(QPoint(150, 290));
    // "XY" goes in at the selection's start, position 1, and "el" stays: "hXYello", with the
    // cursor at 1 + 2 = 3.
    EXPECT_EQ(m_first->text(), QStringLiteral("hXYello"));
    EXPECT_EQ(m_first->cursorPosition(), 3);
    EXPECT_FALSE(m_first->hasSelectedText());
}

TEST_F(PrimarySelectionFieldsTest, MiddleClickPastesIntoAPlainTextEdit) {
    m_notes->setPlainText(QStringLiteral("one\ntwo"));
    m_channel->primary = QStringLiteral("XY");
    // A cursor built on the document sits at position 0, so the click lands before "one". The
    // result is "XYone\ntwo" with the cursor at 2.
    const QRect end = m_notes->cursorRect(QTextCursor(m_notes->document()));
    middleClick(m_notes->viewport()->mapTo(m_window.get(), end.center()));
    EXPECT_EQ(m_notes->toPlainText(), QStringLiteral("XYone\ntwo"));
    EXPECT_EQ(m_notes->textCursor().position(), 2);
}

struct NoPasteRow {
    const char* name;
    std::optional<QString> primary;
    Qt::MouseButtons held;  // buttons already down at the middle press
    bool readOnly;
    // Lets GoogleTest print a row by its name.
    friend void PrintTo(const NoPasteRow& row, std::ostream* os) { *os << row.name; }
};

class NoPasteTest : public PrimarySelectionFieldsTest,
                    public testing::WithParamInterface<NoPasteRow> {};

TEST_P(NoPasteTest, LeavesTheFieldUnchanged) {
    const NoPasteRow& row = GetParam();
    m_first->setText(QStringLiteral("abcdef"));
    m_first->setReadOnly(row.readOnly);
    m_channel->primary = row.primary;
    const QPoint point = pointAtIndex(m_first, 3);
    // The left button goes down first and stays held across the whole middle click.
    if (row.held != Qt::NoButton) {
        QTest::mousePress(handle(), Qt::LeftButton, {}, point);
    }
    QTest::mousePress(handle(), Qt::MiddleButton, {}, point);
    QTest::mouseRelease(handle(), Qt::MiddleButton, {}, point);
    if (row.held != Qt::NoButton) {
        QTest::mouseRelease(handle(), Qt::LeftButton, {}, point);
    }
    settle();
    // Every row must leave the text as it was.
    EXPECT_EQ(m_first->text(), QStringLiteral("abcdef"));
}

// The rows are an empty selection, no selection at all, the left button held, and a read-only
// field.
INSTANTIATE_TEST_SUITE_P(
    Rows, NoPasteTest,
    testing::Values(NoPasteRow{"EmptyPrimary", QString(), Qt::NoButton, false},
                    NoPasteRow{"NoPrimary", std::nullopt, Qt::NoButton, false},
                    NoPasteRow{"LeftAndMiddle", QStringLiteral("XY"), Qt::LeftButton, false},
                    NoPasteRow{"ReadOnlyField", QStringLiteral("XY"), Qt::NoButton, true}),
    [](const testing::TestParamInfo<NoPasteRow>& row) { return std::string(row.param.name); });

TEST_F(PrimarySelectionFieldsTest, AFailingPrimarySelectionIsLoggedNotThrown) {
    std::mutex mutex;
    std::vector<std::string> warnings;
    // The hook may run on another thread, hence the mutex. Only warnings from the PrimaryClipboard
    // logger are kept.
    core::ScopedLogRecordHook hook([&](const core::LogRecord& record) {
        const std::lock_guard lock(mutex);
        if (record.loggerName == "PrimaryClipboard" && record.level == core::LogLevel::warning) {
            warnings.push_back(record.message);
        }
    });
    // With the channel throwing, the read behind the paste fails. The field stays "abc" and
    // exactly one warning carries the exception's text.
    m_channel->failing = true;
    m_first->setText(QStringLiteral("abc"));
    middleClick(pointAtIndex(m_first, 1));
    EXPECT_EQ(m_first->text(), QStringLiteral("abc"));
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings.front(), "Middle-click paste failed: Exception: channel not answered");
}

// On a platform with a primary selection (run under Xvfb with
// QT_QPA_PLATFORM=xcb) the production channel reaches the X selection.
TEST(PrimarySelectionX11Test, RoundTripsAndPastesOnceFromTheRealSelection) {
    if (!QGuiApplication::clipboard()->supportsSelection()) {
        GTEST_SKIP() << "no primary selection on this platform";
    }
    PrimaryClipboard::setChannel(nullptr);
    // Written through the real channel and read back with getText: a full round trip through the X
    // selection.
    test::runTask(PrimaryClipboard::setText(QStringLiteral("from mivor")));
    EXPECT_EQ(test::runTask(PrimaryClipboard::getText()), QStringLiteral("from mivor"));

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit;
    layout->addWidget(field);
    window.resize(300, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    PrimaryClipboardAutoCopy::install();

    // Mouse-selecting in the field fills the selection.
    field->setText(QStringLiteral("select me"));
    field->setFocus();
    // A double click near the left edge selects the first word, "select".
    QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {},
                       field->mapTo(&window, QPoint(5, field->height() / 2)));
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Selection), QStringLiteral("select"));

    // A middle click pastes once (Qt's own paste on release is suppressed).
    field->setText(QString());
    // The X selection is set directly, so the paste reads "XY" from outside the program.
    QGuiApplication::clipboard()->setText(QStringLiteral("XY"), QClipboard::Selection);
    QTest::mouseClick(window.windowHandle(), Qt::MiddleButton, {},
                      field->mapTo(&window, QPoint(5, 5)));
    // Three turns let both the press and the release be handled. A second paste would leave
    // "XYXY".
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(field->text(), QStringLiteral("XY"));
    // There is no fixture here, so the hook is removed by hand.
    PrimaryClipboardAutoCopy::uninstall();
}

}  // namespace
}  // namespace mivor::ui
