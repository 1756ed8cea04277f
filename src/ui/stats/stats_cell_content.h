#pragma once

// What one cell of the statistics table shows, and the pure builders that
// turn a row's numbers into it, with the table's number, duration and
// period formats. Counts are whole numbers, quantities reals; periodDays
// may be 0 or below (no per-day figures then). Any thread.

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>

namespace mivor::ui {

// The main text's colour of a gain and of a loss.
inline const QColor kStatsGainColor = QColor::fromRgba(0xFF4CAF50);
inline const QColor kStatsLossColor = QColor::fromRgba(0xFFF44336);

struct StatsCellContent {
    QString mainText;
    // The main text's and the suffix's colour; absent: the theme's text.
    std::optional<QColor> textColor;
    std::optional<QString> secondLine;
    std::optional<QString> thirdLine;
    std::optional<QString> perDay;
    // The value per 1000 answers.
    std::optional<QString> perKreps;
    // Small text right after the main text.
    std::optional<QString> suffix;
    // Main text bold (and the second and third lines outside the LPQ column).
    bool bold = false;
    // The width of the area before a Period cell's lines (the expand toggle
    // or an indent); absent: none.
    std::optional<int> leadingWidth;

    friend bool operator==(const StatsCellContent&, const StatsCellContent&) = default;
};

// Fixed-point with two decimals, ties away from zero (0.125 → "0.13"); the
// one-decimal format is formatOneDecimal (ui/common/phrase_metrics.h).
QString formatLpq(double value);
// formatDuration of seconds / 3600 hours, without a plus sign.
QString formatSessionDuration(double seconds);
// formatDuration of days × 24 hours, without a plus sign.
QString formatPeriodDuration(std::int64_t days);
// "(12.5%)"; empty when reps is 0.
QString formatMistakeRate(std::int64_t mistakes, std::int64_t reps);
// seconds / reps with one decimal; "—" when reps is 0.
QString formatSecPerRep(std::int64_t seconds, std::int64_t reps);
// "YYYYMMDD" with a month 1..12 and a parsable day: "Mar 7"; "YYYYMM" with a
// month 1..12: "Mar 2024"; any other key unchanged.
QString formatPeriodLabel(const QString& key);
// "Jan" .. "Dec" for 1..12; empty otherwise.
QString shortMonthName(int month);

StatsCellContent periodCellContent(bool bold, const QString& label, std::optional<int> leadingWidth);
// Three bold lines: the end, "↑" and the start; a 28 px empty leading area.
StatsCellContent aggregatePeriodCellContent(const QString& endLabel, const QString& startLabel);
StatsCellContent timeCellContent(std::int64_t periodDays, std::int64_t seconds);
StatsCellContent learntCellContent(std::int64_t reps, std::int64_t periodDays, double learnt);
StatsCellContent newPhrasesCellContent(std::int64_t newPhrases, std::int64_t reps, std::int64_t periodDays);
StatsCellContent lpqCellContent(double lpqIn, double lpqOut);
StatsCellContent repsCellContent(std::int64_t reps, std::int64_t periodDays);
StatsCellContent mistakesCellContent(std::int64_t mistakes, std::int64_t reps, std::int64_t periodDays);
StatsCellContent secPerRepCellContent(std::int64_t reps, std::int64_t seconds);

}  // namespace mivor::ui
