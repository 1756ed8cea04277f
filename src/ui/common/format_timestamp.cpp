/*
 * Builds fixed-width local-time text. datePart and clockPart zero-pad the fields of a
 * core::CivilDateTime from core::localCivil through padNumber. formatTimestamp joins the two parts
 * and can add a relative day word by comparing day numbers with the given clock.
 * formatAnswerTimestamp picks coarser forms as the interval grows.
 */
#include "ui/common/format_timestamp.h"

#include <cstdint>

namespace mivor::ui {
namespace {

// Thresholds in hours: an average month (365.2425 × 24 / 12) and an average year (365.2425 × 24).
constexpr double kHoursPerMonth = 730.485;
constexpr double kHoursPerYear = 8765.82;

QString datePart(const core::CivilDateTime& civil) {
    return padNumber(civil.year, 4) + QLatin1Char('-') + padNumber(civil.month) +
           QLatin1Char('-') + padNumber(civil.day);
}

QString clockPart(const core::CivilDateTime& civil, bool seconds) {
    QString text = padNumber(civil.hour) + QLatin1Char(':') + padNumber(civil.minute);
    if (seconds) {
        text += QLatin1Char(':') + padNumber(civil.second);
    }
    return text;
}

// A serial day count, so the difference of two is whole calendar days, even across month and year
// ends.
std::int64_t localDayNumber(const core::CivilDateTime& civil) {
    return core::daysFromCivil(civil.year, civil.month, civil.day);
}

}  // namespace

QString padNumber(std::int64_t value, int width) {
    // The magnitude as unsigned, so the most negative value has one too.
    const auto magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                     : static_cast<std::uint64_t>(value);
    QString digits = QString::number(magnitude);
    if (digits.size() < width) {
        // Example: padNumber(7) gives "07", and padNumber(-5, 4) pads the magnitude to "0005" and
        // returns "-0005".
        digits.prepend(QString(width - digits.size(), QLatin1Char('0')));
    }
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

QString formatTimestamp(core::UtcMicros time, bool relativeDay, bool seconds,
                        const core::Clock& clock) {
    const core::CivilDateTime local = core::localCivil(time);
    const QString date = datePart(local);
    const QString hours = clockPart(local, seconds);
    if (relativeDay) {
        // Calendar days, not elapsed time over 24 h: across a daylight-saving
        // change two local midnights are 23 or 25 hours apart.
        const std::int64_t daysAgo =
            localDayNumber(core::localCivil(clock.now())) - localDayNumber(local);
        // daysAgo is positive for the past: a time on the previous local date gives 1.
        if (daysAgo == 0) {
            return date + QStringLiteral(" (today) ") + hours;
        }
        if (daysAgo == 1) {
            return date + QStringLiteral(" (yesterday) ") + hours;
        }
        if (daysAgo == -1) {
            return date + QStringLiteral(" (tomorrow) ") + hours;
        }
    }
    return date + QLatin1Char(' ') + hours;
}

QString formatAnswerTimestamp(core::UtcMicros time, double intervalHours) {
    if (intervalHours < 1) {
        return formatTimestamp(time, false, true);
    }
    if (intervalHours < 24) {
        return formatTimestamp(time);
    }
    const core::CivilDateTime local = core::localCivil(time);
    if (intervalHours < kHoursPerMonth) {
        core::CivilDateTime rounded = local;
        // Example: 14:45 becomes 15:00. At 23:40 the hour becomes 24, and the round trip through
        // fromLocalCivil and localCivil carries it to 00:00 of the next day.
        if (rounded.minute >= 30) {
            ++rounded.hour;  // 24 is normalised into the next day by mktime
        }
        rounded.minute = 0;
        rounded.second = 0;
        rounded.microsecond = 0;
        const core::CivilDateTime normalised = core::localCivil(core::fromLocalCivil(rounded));
        return datePart(normalised) + QLatin1Char(' ') + padNumber(normalised.hour) +
               QStringLiteral(":00");
    }
    // Example: an interval of 1000 hours is past the month threshold, so only the date is shown.
    if (intervalHours < kHoursPerYear) {
        return datePart(local);
    }
    return padNumber(local.year, 4) + QLatin1Char('-') + padNumber(local.month);
}

}  // namespace mivor::ui
