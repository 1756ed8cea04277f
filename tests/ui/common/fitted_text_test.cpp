/*
 * Tests font fitting. bisectFontSize searches between 6 and a maximum using a caller's "too big"
 * predicate, and FittedText sizes its own text to its box. Each widget test places a FittedText
 * alone in a margin-free window on ManualUiTimers, so the recompute after a resize runs only when
 * the test advances virtual time. The tests check the chosen size against isTooBigForBox, the
 * floor of 6 with an ellipsis for text that still overflows, and single-line mode. They also check
 * that a text change recomputes at once and that destruction stops the pending timer.
 */
#include "ui/common/fitted_text.h"

#include "manual_ui_timers.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <memory>
#include <vector>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;

struct BisectRow {
    const char* name;
    double maxSize;
    int largestFitting;  // sizes above it are too big
    int expected;
    friend void PrintTo(const BisectRow& row, std::ostream* os) { *os << row.name; }
};

class BisectFontSizeTest : public testing::TestWithParam<BisectRow> {};

TEST_P(BisectFontSizeTest, FindsTheLargestFittingWholeSizeByHalving) {
    const BisectRow& row = GetParam();
    std::vector<int> probes;
    const int size = bisectFontSize(6, row.maxSize, [&](int probe) {
        probes.push_back(probe);
        // Every probe above largestFitting counts as too big, so the result should be
        // largestFitting limited to at least 6 and at most the whole part of maxSize, e.g. 15 for
        // a maximum of 15.5.
        return probe > row.largestFitting;
    });
    EXPECT_EQ(size, row.expected);
    // One probe per halving: about log2(max - 6) + 1.
    EXPECT_LE(probes.size(), 6U);
    // With a maximum of 5 no probe can be both at least 6 and at most 5, so that row also proves
    // the search returns 6 without probing; with a maximum of 6 only 6 may be probed.
    for (int probe : probes) {
        EXPECT_GE(probe, 6);
        EXPECT_LE(probe, static_cast<int>(row.maxSize));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BisectFontSizeTest,
    testing::Values(BisectRow{"MaxFiveUsesSix", 5, 100, 6}, BisectRow{"MaxSixUsesSix", 6, 100, 6},
                    BisectRow{"EverythingFits", 16, 100, 16}, BisectRow{"NothingFits", 16, 0, 6},
                    BisectRow{"OnlySixFits", 16, 6, 6}, BisectRow{"Middle", 16, 11, 11},
                    BisectRow{"JustBelowMax", 15, 14, 14}, BisectRow{"Seven", 40, 7, 7},
                    BisectRow{"LargeMax", 72, 57, 57}, BisectRow{"FractionalMax", 15.5, 100, 15}),
    [](const testing::TestParamInfo<BisectRow>& row) { return std::string(row.param.name); });

// A FittedText alone in a window of a given size, on virtual timers.
class FittedTextTest : public testing::Test {
protected:
    // Each call replaces the window, which deletes the earlier FittedText with it, so a returned
    // reference is valid only until the next call.
    FittedText& make(const QString& text, double maxSize, QSize box, bool singleLine = false) {
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The fixture's ManualUiTimers goes in so the resize wait runs on virtual time.
        m_text = new FittedText(text, maxSize, nullptr, &m_timers);
        m_text->setSingleLine(singleLine);
        layout->addWidget(m_text);
        m_window->resize(box);
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        return *m_text;
    }

    test::ManualUiTimers m_timers;
    std::unique_ptr<QWidget> m_window;
    FittedText* m_text = nullptr;
};

TEST_F(FittedTextTest, MaximumAtOrBelowSixAlwaysUsesSix) {
    FittedText& text = make(QStringLiteral("Hund"), 5, QSize(400, 200));
    EXPECT_EQ(text.fontSize(), 6);
    EXPECT_FALSE(text.isTooLong());
    EXPECT_EQ(text.shownText(), QStringLiteral("Hund"));
}

TEST_F(FittedTextTest, TakesTheLargestSizeThatFitsTheBox) {
    FittedText& text = make(QStringLiteral("Hund"), 40, QSize(400, 200));
    EXPECT_EQ(text.fontSize(), 40);

    // A long prompt wraps: the size fits, one more does not.
    const QString prompt = QStringLiteral("Translate the following sentence into German, please");
    FittedText& wrapped = make(prompt, 40, QSize(200, 60));
    const int size = wrapped.fontSize();
    EXPECT_GT(size, 6);
    EXPECT_LT(size, 40);
    QFont font = wrapped.font();
    font.setPixelSize(size);
    // The chosen size fits the 200 × 60 box and one pixel more does not, so it is the largest
    // fitting size.
    EXPECT_FALSE(isTooBigForBox(prompt, font, 200, 60, false));
    font.setPixelSize(size + 1);
    EXPECT_TRUE(isTooBigForBox(prompt, font, 200, 60, false));
    EXPECT_FALSE(wrapped.isTooLong());
}

TEST_F(FittedTextTest, TextTooLongEvenAtSixIsDrawnAtSixWithAnEllipsis) {
    const QString text = QStringLiteral("word ").repeated(200).trimmed();
    FittedText& fitted = make(text, 16, QSize(120, 30));
    // Even at the floor of 6 the text overflows 120 × 30, so it is cut and ends in U+2026, the
    // horizontal ellipsis.
    EXPECT_EQ(fitted.fontSize(), 6);
    EXPECT_TRUE(fitted.isTooLong());
    EXPECT_TRUE(fitted.isElided());
    EXPECT_TRUE(fitted.shownText().endsWith(QChar(0x2026)));
    EXPECT_LT(fitted.shownText().size(), text.size());
}

TEST_F(FittedTextTest, SingleLineTextThatWrapsUsesSixAndAnEllipsisWhenStillTooWide) {
    const QString name = QStringLiteral("Oxford Advanced Learner's Dictionary of Current English");
    FittedText& button = make(name, 16, QSize(80, 40), true);
    EXPECT_EQ(button.fontSize(), 6);
    EXPECT_TRUE(button.isTooLong());
    const QString shown = button.shownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    // In single-line mode the shown text holds no line break, while the same box with wrapping
    // allowed fits a larger size below.
    EXPECT_FALSE(shown.contains(u'\n'));

    // The same box lets a text that may wrap take a larger size.
    FittedText& prompt = make(name, 16, QSize(80, 40), false);
    EXPECT_GT(prompt.fontSize(), 6);
    EXPECT_FALSE(prompt.isTooLong());
}

TEST_F(FittedTextTest, ResizeKeepsTheSizeUntil150MsAfterTheLastChange) {
    // 60 px high: one line at 40 fits, two do not.
    FittedText& text = make(QStringLiteral("Hund"), 40, QSize(400, 60));
    ASSERT_EQ(text.fontSize(), 40);

    // Narrowing the window from 400 to 60 px starts a pending recompute, and 100 ms later the size
    // is still 40.
    m_window->resize(60, 60);
    QCoreApplication::processEvents();
    EXPECT_TRUE(text.isRecomputePending());
    m_timers.advance(100ms);
    EXPECT_EQ(text.fontSize(), 40);

    // Another change restarts the wait.
    m_window->resize(50, 60);
    QCoreApplication::processEvents();
    m_timers.advance(100ms);
    EXPECT_EQ(text.fontSize(), 40);
    m_timers.advance(100ms);
    EXPECT_FALSE(text.isRecomputePending());
    EXPECT_LT(text.fontSize(), 40);
    QFont font = text.font();
    font.setPixelSize(text.fontSize());
    // The new size fits "Hund" in the 50 × 60 box.
    EXPECT_FALSE(isTooBigForBox(QStringLiteral("Hund"), font, 50, 60, false));
}

TEST_F(FittedTextTest, TextChangeRecomputesAtOnceAndCancelsAPendingResize) {
    FittedText& text = make(QStringLiteral("Hund"), 40, QSize(400, 200));
    m_window->resize(60, 200);
    QCoreApplication::processEvents();
    ASSERT_TRUE(text.isRecomputePending());

    // setText recomputes at once, so the size drops and the pending resize is dropped with it.
    text.setText(QStringLiteral("Hundehütte und Katzenklo"));
    EXPECT_FALSE(text.isRecomputePending());
    EXPECT_LT(text.fontSize(), 40);
}

TEST_F(FittedTextTest, DestroyingTheTextCancelsItsTimer) {
    make(QStringLiteral("Hund"), 40, QSize(400, 200));
    m_window->resize(60, 200);
    QCoreApplication::processEvents();
    // Exactly one virtual timer runs for the pending resize; destroying the window removes it, and
    // the later advance must not reach the deleted widget.
    ASSERT_EQ(m_timers.activeCount(), 1);
    m_window.reset();
    EXPECT_EQ(m_timers.activeCount(), 0);
    m_timers.advance(200ms);
}

}  // namespace
}  // namespace mivor::ui
