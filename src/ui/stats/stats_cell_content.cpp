/*
 * Turns a statistics row's counts and quantities into the StatsCellContent of each column, and
 * formats its numbers, durations and period keys. Each builder starts from a default content, sets
 * mainText, and fills an optional field only when that field's guard holds, so an absent field
 * means nothing to show. Per-day figures need periodDays of at least 1 and per-kreps figures at
 * least one rep, which keeps every division away from zero. Durations go through
 * core::formatDuration as hours.
 */
#include "ui/stats/stats_cell_content.h"

#include "core/format_duration.h"
#include "ui/common/phrase_metrics.h"

#include <array>
#include <cmath>

namespace mivor::ui {
namespace {

constexpr int kAggregateLeadingWidth = 28;

QString perDayOf(double value, std::int64_t periodDays) {
    return formatOneDecimal(value / static_cast<double>(periodDays));
}

// Divides by the reps counted in thousands: 3 new phrases over 250 reps give 3 / 0.25 = 12 per
// 1000 answers. Callers only pass reps of 1 or more.
QString perKrepsOf(double value, std::int64_t reps) {
    return formatOneDecimal(value / (static_cast<double>(reps) / 1000.0));
}

}  // namespace

QString formatLpq(double value) {
    return formatTwoDecimals(value);
}

// 5400 s becomes 1.5 hours for formatDuration.
QString formatSessionDuration(double seconds) {
    return QString::fromStdString(core::formatDuration(seconds / 3600.0));
}

// 7 days become 168 hours.
QString formatPeriodDuration(std::int64_t days) {
    return QString::fromStdString(core::formatDuration(static_cast<double>(days) * 24.0));
}

// 5 mistakes in 40 reps give 5 × 100 / 40 = 12.5, which is wrapped as "(12.5%)";
// mistakesCellContent reads an empty result as "no suffix".
QString formatMistakeRate(std::int64_t mistakes, std::int64_t reps) {
    if (reps == 0) {
        return {};
    }
    return QStringLiteral("(") + formatOneDecimal(static_cast<double>(mistakes) * 100.0 / static_cast<double>(reps)) +
           QStringLiteral("%)");
}

// 90 s over 60 reps give 1.5; the dash stands in for the quotient when there are no reps.
QString formatSecPerRep(std::int64_t seconds, std::int64_t reps) {
    if (reps == 0) {
        return QStringLiteral("\u2014");
    }
    return formatOneDecimal(static_cast<double>(seconds) / static_cast<double>(reps));
}

QString shortMonthName(int month) {
    static const std::array<const char*, 12> kNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The guard keeps the index month - 1 within 0..11.
    if (month < 1 || month > 12) {
        return {};
    }
    return QString::fromLatin1(kNames[static_cast<std::size_t>(month - 1)]);
}

// The key's length picks the format. "202403" takes its month from characters 4–5 and gives "Mar
// 2024". "20240307" also reads "07" as day 7 and gives "Mar 7" without the year. The day is only
// checked for being parsable, not for its range.
QString formatPeriodLabel(const QString& key) {
    if (key.size() != 8 && key.size() != 6) {
        return key;
    }
    bool monthOk = false;
    // Both key formats keep the month at positions 4–5, so it is parsed and checked before the
    // length decides the rest.
    const int month = key.mid(4, 2).toInt(&monthOk);
    if (!monthOk || month < 1 || month > 12) {
        return key;
    }
    if (key.size() == 6) {
        return shortMonthName(month) + QLatin1Char(' ') + key.left(4);
    }
    bool dayOk = false;
    const int day = key.mid(6, 2).toInt(&dayOk);
    if (!dayOk) {
        return key;
    }
    return shortMonthName(month) + QLatin1Char(' ') + QString::number(day);
}

StatsCellContent periodCellContent(bool bold, const QString& label, std::optional<int> leadingWidth) {
    StatsCellContent content;
    content.mainText = label;
    content.bold = bold;
    content.leadingWidth = leadingWidth;
    return content;
}

// bold is set, so layOutStatsCell also draws the "↑" and the start label bold in this non-LPQ
// column.
StatsCellContent aggregatePeriodCellContent(const QString& endLabel, const QString& startLabel) {
    StatsCellContent content;
    content.mainText = endLabel;
    content.secondLine = QStringLiteral("\u2191");
    content.thirdLine = startLabel;
    content.bold = true;
    content.leadingWidth = kAggregateLeadingWidth;
    return content;
}

StatsCellContent timeCellContent(std::int64_t periodDays, std::int64_t seconds) {
    StatsCellContent content;
    content.mainText = formatSessionDuration(static_cast<double>(seconds));
    // The " / period" half appears only for a positive period; a zero or negative periodDays
    // leaves the session time alone.
    if (periodDays > 0) {
        content.mainText += QStringLiteral(" / ") + formatPeriodDuration(periodDays);
    }
    if (periodDays >= 1) {
        // Whole seconds per day, so a day's share never shows a fraction of
        // a second; std::round takes ties away from zero.
        const double perDay = std::round(static_cast<double>(seconds) / static_cast<double>(periodDays));
        content.perDay = formatSessionDuration(perDay);
    }
    return content;
}

StatsCellContent learntCellContent(std::int64_t reps, std::int64_t periodDays, double learnt) {
    StatsCellContent content;
    content.mainText = formatLpq(learnt);
    // A learnt value of exactly 0 gets no colour and so keeps the theme's text colour.
    if (learnt > 0) {
        content.textColor = kStatsGainColor;
    } else if (learnt < 0) {
        content.textColor = kStatsLossColor;
    }
    if (periodDays >= 1) {
        content.perDay = formatLpq(learnt / static_cast<double>(periodDays));
    }
    if (reps >= 1) {
        // This uses two decimals, unlike the one-decimal per-kreps figure of
        // newPhrasesCellContent: 2.5 learnt over 500 reps gives 2.5 / 0.5 = "5.00".
        content.perKreps = formatLpq(learnt / (static_cast<double>(reps) / 1000.0));
    }
    return content;
}

StatsCellContent newPhrasesCellContent(std::int64_t newPhrases, std::int64_t reps, std::int64_t periodDays) {
    StatsCellContent content;
    content.mainText = QString::number(newPhrases);
    if (periodDays >= 1) {
        content.perDay = perDayOf(static_cast<double>(newPhrases), periodDays);
    }
    if (reps >= 1) {
        content.perKreps = perKrepsOf(static_cast<double>(newPhrases), reps);
    }
    return content;
}

StatsCellContent lpqCellContent(double lpqIn, double lpqOut) {
    StatsCellContent content;
    // The main line shows lpqOut and the second line shows lpqIn; layOutStatsCell draws the second
    // line of the LPQ column small and muted.
    content.mainText = formatLpq(lpqOut);
    content.secondLine = formatLpq(lpqIn);
    return content;
}

StatsCellContent repsCellContent(std::int64_t reps, std::int64_t periodDays) {
    StatsCellContent content;
    content.mainText = QString::number(reps);
    if (periodDays >= 1) {
        content.perDay = perDayOf(static_cast<double>(reps), periodDays);
    }
    return content;
}

StatsCellContent mistakesCellContent(std::int64_t mistakes, std::int64_t reps, std::int64_t periodDays) {
    StatsCellContent content;
    content.mainText = QString::number(mistakes);
    const QString rate = formatMistakeRate(mistakes, reps);
    // The suffix stays absent rather than empty when reps is 0.
    if (!rate.isEmpty()) {
        content.suffix = rate;
    }
    if (periodDays >= 1) {
        content.perDay = perDayOf(static_cast<double>(mistakes), periodDays);
    }
    return content;
}

StatsCellContent secPerRepCellContent(std::int64_t reps, std::int64_t seconds) {
    StatsCellContent content;
    // The builder takes (reps, seconds) but the formatter takes (seconds, reps).
    content.mainText = formatSecPerRep(seconds, reps);
    return content;
}

}  // namespace mivor::ui
