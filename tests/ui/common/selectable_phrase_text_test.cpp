/*
 * Tests SelectablePhraseText, which reports the word under a pointer that has rested half a
 * second. Each test builds a window filled by the widget showing "Hund   Katze", driven by
 * ManualUiTimers, so time moves only when advance is called. Pointer moves go through the window
 * handle, to points found by scanning the widget for a character offset. A look-up goes either to
 * a callback that records into m_words or, with no callback, to a single placeholder dialog. The
 * tests cover which word is found, cancellation by leaving, moving or pressing, and the font
 * setup.
 */
#include "ui/common/selectable_phrase_text.h"

#include "manual_ui_timers.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;

// "Hund   Katze" with look-up, filling a window, on virtual timers.
class SelectablePhraseTextTest : public testing::Test {
protected:
    // An empty OnWord sends look-ups to the placeholder dialog instead of a callback. The window
    // must be exposed and active before the synthetic mouse events will reach the widget.
    void build(bool withCallback) {
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        SelectablePhraseText::OnWord onWord;
        if (withCallback) {
            onWord = [this](const QString& text, const QString& word) { m_words.emplace_back(text, word); };
        }
        // The 20 and the colour come back from fontSize() and textColour() in the last test.
        // Passing &m_timers puts the wait on virtual time.
        m_text = new SelectablePhraseText(QStringLiteral("Hund   Katze"), 20, QColor(Qt::darkBlue), true,
                                          std::move(onWord), nullptr, &m_timers);
        layout->addWidget(m_text);
        m_window->resize(400, 100);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    }

    // The point in the text over the middle of the character at `index`.
    QPoint overCharacter(int index) const {
        // The scan runs left to right along the middle row, so the first x whose offset equals
        // index is the character's left edge. In "Hund   Katze", index 1 is 'u', 5 is the middle
        // space, and 9 is 't'.
        for (int x = 0; x < m_text->width(); ++x) {
            const QPoint p(x, m_text->height() / 2);
            if (m_text->characterOffsetAt(p) == index) {
                // Step into the character rather than its left edge.
                return p + QPoint(2, 0);
            }
        }
        ADD_FAILURE() << "no point over character " << index;
        return {};
    }

    void hover(QPoint textPoint) {
        QTest::mouseMove(m_window->windowHandle(), m_text->mapTo(m_window.get(), textPoint));
    }

    test::ManualUiTimers m_timers;
    std::unique_ptr<QWidget> m_window;
    SelectablePhraseText* m_text = nullptr;
    std::vector<std::pair<QString, QString>> m_words;
};

struct HoverRow {
    const char* name;
    int character;  // -1: to the right of the last character
    QString expected;
    friend void PrintTo(const HoverRow& row, std::ostream* os) { *os << row.name; }
};

class SelectablePhraseHoverTest : public SelectablePhraseTextTest,
                                  public testing::WithParamInterface<HoverRow> {};

TEST_P(SelectablePhraseHoverTest, RestingHalfASecondReportsTheWordUnderThePointer) {
    build(true);
    const HoverRow& row = GetParam();
    // For -1, the point is 2 px inside the right edge of a 400 px window, well past the centred
    // text.
    const QPoint point = row.character >= 0 ? overCharacter(row.character)
                                            : QPoint(m_text->width() - 2, m_text->height() / 2);
    hover(point);
    // At 499 ms nothing has been reported, and 1 ms more reaches exactly 500 ms.
    m_timers.advance(499ms);
    EXPECT_TRUE(m_words.empty());
    m_timers.advance(1ms);
    ASSERT_EQ(m_words.size(), 1U);
    EXPECT_EQ(m_words.front().first, QStringLiteral("Hund   Katze"));
    EXPECT_EQ(m_words.front().second, row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, SelectablePhraseHoverTest,
                         testing::Values(HoverRow{"FirstWord", 1, QStringLiteral("Hund")},
                                         HoverRow{"SecondWord", 9, QStringLiteral("Katze")},
                                         HoverRow{"GapBetweenWords", 5, QString()},
                                         HoverRow{"PastTheEnd", -1, QString()}),
                         [](const testing::TestParamInfo<HoverRow>& row) { return std::string(row.param.name); });

TEST_F(SelectablePhraseTextTest, LeavingBefore500MsCancelsTheLookUp) {
    build(true);
    hover(overCharacter(1));
    m_timers.advance(300ms);
    QTest::mouseMove(m_window->windowHandle(), QPoint(-50, -50));
    QEvent leave(QEvent::Leave);
    // The Leave event itself cancels the look-up at once, before any more time passes.
    QApplication::sendEvent(m_text, &leave);
    EXPECT_FALSE(m_text->isLookupPending());
    m_timers.advance(1s);
    EXPECT_TRUE(m_words.empty());
}

TEST_F(SelectablePhraseTextTest, EachMovementRestartsTheWaitAndAPressCancelsIt) {
    build(true);
    hover(overCharacter(1));
    m_timers.advance(400ms);
    // Moving at 400 ms restarts the wait, so 400 ms later is still short. The report comes only at
    // 500 ms after the second move, and it names the word under the new point.
    hover(overCharacter(9));
    m_timers.advance(400ms);
    EXPECT_TRUE(m_words.empty());
    m_timers.advance(100ms);
    ASSERT_EQ(m_words.size(), 1U);
    EXPECT_EQ(m_words.front().second, QStringLiteral("Katze"));

    hover(overCharacter(1));
    // The press cancels the pending look-up. The release afterwards keeps the button from staying
    // down past the test.
    QTest::mousePress(m_window->windowHandle(), Qt::LeftButton, {}, m_text->mapTo(m_window.get(), overCharacter(1)));
    m_timers.advance(1s);
    EXPECT_EQ(m_words.size(), 1U);
    QTest::mouseRelease(m_window->windowHandle(), Qt::LeftButton, {}, m_text->mapTo(m_window.get(), overCharacter(1)));
}

TEST_F(SelectablePhraseTextTest, WithoutCallbackOnePlaceholderDialogShowsNoWordDetected) {
    build(false);
    // Character 5 is a space between the words, so the dialog reports that no word was found.
    hover(overCharacter(5));
    m_timers.advance(500ms);
    QDialog* dialog = m_text->placeholderDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Dictionary (stub)"));
    auto* label = dialog->findChild<QLabel*>(QStringLiteral("dictionaryStubText"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("(no word detected)"));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);

    // While it is open a second look-up opens no second dialog.
    hover(overCharacter(1));
    m_timers.advance(500ms);
    // The hover over 'u' reuses the open dialog rather than creating another child dialog.
    EXPECT_EQ(m_text->findChildren<QDialog*>().size(), 1);
    EXPECT_EQ(m_text->placeholderDialog(), dialog);
}

TEST_F(SelectablePhraseTextTest, ShowsTheTextBoldAndCentredAtAFittedSize) {
    build(true);
    EXPECT_EQ(m_text->fontWeight(), QFont::Bold);
    EXPECT_EQ(m_text->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    EXPECT_EQ(m_text->fontSize(), 20);
    EXPECT_EQ(m_text->textColour(), QColor(Qt::darkBlue));
}

}  // namespace
}  // namespace mivor::ui
