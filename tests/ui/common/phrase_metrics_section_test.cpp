/*
 * Tests PhraseMetricsSection, the widget that lists a phrase's metrics as label and value rows.
 * The fixture pins the time zone to UTC and fixes a clock. The tests check that each label carries
 * its metric's description as a tooltip at a fixed width, that selecting the whole section copies
 * one line per row, and that rebuild reads the clock again.
 */
#include "ui/common/phrase_metrics_section.h"

#include "support/fake_clock.h"
#include "ui/common/scoped_time_zone.h"
#include "ui/common/selectable_text.h"
#include "ui/common/selection_area.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

namespace mivor::ui {
namespace {

class PhraseMetricsSectionTest : public testing::Test {
protected:
    // UTC is pinned so that the printed timestamps do not depend on the machine's zone.
    test::ScopedTimeZone m_zone{"UTC"};
    test::FakeClock m_clock{core::fromUtcCivil({2024, 3, 5, 12, 0, 0, 0})};

    db::Phrase phrase() const {
        db::Phrase row;
        // The phrase was added two days before now, answered an hour ago, and is due an hour from
        // now.
        row.createdAt = m_clock.now() - 2 * core::kMicrosPerDay;
        row.lastAnsweredAt = m_clock.now() - core::kMicrosPerHour;
        row.nextRepeatAt = m_clock.now() + core::kMicrosPerHour;
        return row;
    }
    std::vector<core::Answer> answers() const {
        // Two correct answers, given two hours and one hour before now.
        return {{m_clock.now() - 2 * core::kMicrosPerHour, true},
                {m_clock.now() - core::kMicrosPerHour, true}};
    }
};

TEST_F(PhraseMetricsSectionTest, LabelsCarryTheDescriptionsAsTooltips) {
    PhraseMetricsSection section(phrase(), answers(), m_clock);
    QWidget* lpq = section.row(PhraseMetric::lpq);
    ASSERT_NE(lpq, nullptr);
    auto* label = lpq->findChild<SelectableText*>(QStringLiteral("label"));
    EXPECT_EQ(label->text(), "LPQ:");
    EXPECT_EQ(label->toolTip(), phraseMetricDescription(PhraseMetric::lpq));
    EXPECT_EQ(label->width(), PhraseMetricsSection::kLabelWidth);
    // No postponement is set, so there is no postpone row, while dt exists because there are
    // answers.
    EXPECT_EQ(section.row(PhraseMetric::postpone), nullptr);
    EXPECT_NE(section.row(PhraseMetric::dt), nullptr);
}

// The whole table selected in an enclosing area copies as one line per row.
TEST_F(PhraseMetricsSectionTest, SelectsAndCopiesAsLines) {
    auto* section = new PhraseMetricsSection(phrase(), answers(), m_clock);
    SelectionArea area(section);
    area.resize(700, 400);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    area.selectAll();
    // The rows come out in the section's order, each with its delta from the fixed clock: -2 d
    // since it was added and +1 h until the next review.
    EXPECT_EQ(area.selectedContent().value_or(QString()).toStdString(),
              "Added: 2024-03-03 12:00 (-2 d)\n"
              "Next review: 2024-03-05 13:00 (+1 h)\n"
              "LPQ: 0.00\n"
              "Reps: 2 / 0 / 2\n"
              "Best Δt: 1 h / 1 h\n"
              "Signature: 11\n"
              "Last review: 2024-03-05 11:00 (-1 h)\n"
              "Δt: 60 sec × 2.002 = 2 h\n");
}

TEST_F(PhraseMetricsSectionTest, RebuildReadsTheClockAgain) {
    PhraseMetricsSection section(phrase(), answers(), m_clock);
    auto deltaOf = [&section] {
        return section.row(PhraseMetric::nextReview)->findChild<SelectableText*>(QStringLiteral("delta"))->text();
    };
    EXPECT_EQ(deltaOf(), "(+1 h)");
    // Moving the clock two hours on puts the review, due one hour after the start, one hour in the
    // past.
    m_clock.advance(2 * core::kMicrosPerHour);
    section.rebuild();
    EXPECT_EQ(deltaOf(), "(-1 h)");
}

}  // namespace
}  // namespace mivor::ui
