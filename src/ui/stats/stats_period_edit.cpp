/*
 * Implements the period selector's pure rules on "YYYYMM" strings. It formats months for the
 * field, applies From and To picks to a pending StatsPeriod, and maps a month to the picker's
 * shown year, marked button and key. Text that does not parse is passed through or ignored rather
 * than rejected.
 */
#include "ui/stats/stats_period_edit.h"

#include "ui/stats/stats_cell_content.h"

#include <cstdio>

namespace mivor::ui {
namespace {

std::optional<int> parseNumber(const std::string& text) {
    bool ok = false;
    // QString::toInt reports success through ok. Any text it cannot read as a whole integer gives
    // nullopt.
    const int value = QString::fromStdString(text).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

}  // namespace

QString formatPeriodMonth(const std::string& month) {
    const QString key = QString::fromStdString(month);
    // Only six-character keys with a month of 1–12 are formatted. For example, "202413" comes back
    // exactly as written.
    if (month.size() != 6) {
        return key;
    }
    const std::optional<int> year = parseNumber(month.substr(0, 4));
    const std::optional<int> number = parseNumber(month.substr(4, 2));
    if (!year || !number || *number < 1 || *number > 12) {
        return key;
    }
    return shortMonthName(*number) + QLatin1Char(' ') + QString::number(*year);
}

QString formatPeriodFieldText(const std::optional<std::string>& from, const std::optional<std::string>& to) {
    const QString start = from ? formatPeriodMonth(*from) : QStringLiteral("\u2026");
    const QString end = to ? formatPeriodMonth(*to) : QStringLiteral("Today");
    return start + QStringLiteral(" \u2014 ") + end;
}

bool pickPeriodFrom(StatsPeriod& period, const std::optional<std::string>& month) {
    // Picking the month that is already the start clears it, which opens the range at that end.
    // The optional comparison holds only when both contain the same month.
    if (month && month == period.from) {
        period.from.reset();
        return true;
    }
    // The check compares text, which orders same-length YYYYMM keys by date. For example, a start
    // of "202405" against an end of "202403" is refused. A Clear (absent month) skips both checks
    // and is applied.
    if (month && period.to && *month > *period.to) {
        return false;
    }
    period.from = month;
    return true;
}

bool pickPeriodTo(StatsPeriod& period, const std::optional<std::string>& month) {
    if (month && month == period.to) {
        period.to.reset();
        return true;
    }
    // This mirrors the From check: an end before the start is refused.
    if (month && period.from && *month < *period.from) {
        return false;
    }
    period.to = month;
    return true;
}

int pickerInitialYear(const std::optional<std::string>& month, int currentYear) {
    if (!month || month->size() < 4) {
        return currentYear;
    }
    return parseNumber(month->substr(0, 4)).value_or(currentYear);
}

std::optional<int> pickerSelectedMonthIndex(const std::optional<std::string>& month, int displayYear) {
    // The month needs at least six characters, and the month part is everything after the year. So
    // "2024031" reads month 31 and is not marked.
    if (!month || month->size() <= 5) {
        return std::nullopt;
    }
    const std::optional<int> year = parseNumber(month->substr(0, 4));
    const std::optional<int> number = parseNumber(month->substr(4));
    if (!year || *year != displayYear || !number || *number < 1 || *number > 12) {
        return std::nullopt;
    }
    return *number - 1;
}

std::string pickerMonthKey(int year, int index) {
    char text[32];
    // Year 2024 with index 2 gives "202403". Years below 1000 are zero-padded to four digits.
    std::snprintf(text, sizeof text, "%04d%02d", year, index + 1);
    return text;
}

}  // namespace mivor::ui
