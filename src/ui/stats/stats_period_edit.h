#pragma once

// The period selector's rules, apart from its widgets: the field's text,
// the pending range's edits (picking the chosen month again opens that end;
// a start after the end, or an end before the start, is refused) and the
// month picker's year and marked month. Months are "YYYYMM" and compare as
// text. Pure; any thread.

#include <QString>

#include <optional>
#include <string>

namespace mivor::ui {

struct StatsPeriod {
    std::optional<std::string> from;
    std::optional<std::string> to;

    friend bool operator==(const StatsPeriod&, const StatsPeriod&) = default;
};

// "Mar 2024" for "202403"; any other text unchanged.
QString formatPeriodMonth(const std::string& month);
// "<from or …> — <to or Today>".
QString formatPeriodFieldText(const std::optional<std::string>& from, const std::optional<std::string>& to);

// A pick in the From picker (absent: Clear). Returns false when refused;
// `period` is then unchanged.
bool pickPeriodFrom(StatsPeriod& period, const std::optional<std::string>& month);
// A pick in the To picker (absent: Clear), the same way.
bool pickPeriodTo(StatsPeriod& period, const std::optional<std::string>& month);

// The year a picker first shows: the month's year, or `currentYear` when the
// month is absent, shorter than four characters or its year does not parse.
int pickerInitialYear(const std::optional<std::string>& month, int currentYear);
// The marked month (0..11): only while the month's own year is shown.
std::optional<int> pickerSelectedMonthIndex(const std::optional<std::string>& month, int displayYear);
// The year padded to four digits and index + 1 to two.
std::string pickerMonthKey(int year, int index);

}  // namespace mivor::ui
