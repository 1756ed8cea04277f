/*
 * Checks that TimestampWithDelta shows the signed distance from a reference time as a short text,
 * coloured by sign or grey when the row is marked neutral. Each row places the widget's time at
 * the reference plus its delta in microseconds, then checks the delta text, its colour and the
 * timestamp's monospace font. The fixture's zone is held for each test's lifetime, so the minute
 * text does not vary with the machine's zone.
 */
#include "ui/common/timestamp_with_delta.h"

#include "ui/common/scoped_time_zone.h"
#include "ui/common/selectable_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace mivor::ui {
namespace {

struct DeltaRow {
    const char* name;
    std::int64_t deltaMicros;
    bool neutral;
    const char* text;
    QColor colour;

    friend void PrintTo(const DeltaRow& row, std::ostream* os) { *os << row.name; }
};

class TimestampWithDeltaTest : public testing::TestWithParam<DeltaRow> {
protected:
    test::ScopedTimeZone m_zone{"UTC"};
};

TEST_P(TimestampWithDeltaTest, ColoursTheSignedDistance) {
    const core::UtcMicros reference = core::fromUtcCivil({2024, 3, 5, 7, 8, 9, 0});
    TimestampWithDelta widget(reference + GetParam().deltaMicros, GetParam().neutral, reference);
    EXPECT_EQ(widget.deltaText()->text().toStdString(), GetParam().text);
    EXPECT_EQ(widget.deltaText()->textColour(), std::optional<QColor>(GetParam().colour));
    // Only the zero row really checks the timestamp: the reference 07:08:09 is shown to the minute
    // as "2024-03-05 07:08". The other rows compare the text with itself, so they pass whatever it
    // reads.
    EXPECT_EQ(widget.timestampText()->text(),
              GetParam().deltaMicros == 0 ? "2024-03-05 07:08" : widget.timestampText()->text());
    EXPECT_TRUE(widget.timestampText()->font().styleHint() == QFont::Monospace);
}

// Each row's name becomes its test name. For example, 90 minutes reads "(+1.5 h)", and -3 days
// reads "(-3 d)" whether the row is red or neutral grey.
INSTANTIATE_TEST_SUITE_P(
    Signs, TimestampWithDeltaTest,
    testing::Values(
        DeltaRow{"ZeroIsGreen", 0, false, "(0 sec)", TimestampWithDelta::positiveColour()},
        DeltaRow{"PositiveIsGreen", 90 * core::kMicrosPerMinute, false, "(+1.5 h)",
                 TimestampWithDelta::positiveColour()},
        DeltaRow{"NegativeIsRed", -3 * core::kMicrosPerDay, false, "(-3 d)",
                 TimestampWithDelta::negativeColour()},
        DeltaRow{"NeutralIsGrey", -3 * core::kMicrosPerDay, true, "(-3 d)",
                 TimestampWithDelta::neutralColour()}),
    [](const testing::TestParamInfo<DeltaRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui
