#include "application/stats/stats_rebuild_tally.h"

#include "core/period_keys.h"
#include "core/review_scheduling.h"

#include <algorithm>
#include <limits>

namespace mivor::app {

namespace {

// The one period of every answer on a day outside the window. Merging those
// days changes nothing that the window's days get: each stay in a period adds
// what the phrase gained from the answer before the stay to its last answer
// in it, whichever periods came before.
constexpr std::int64_t kOutside = std::numeric_limits<std::int64_t>::min();

// An instant this long before the window's first instant falls on a local day
// before the window in any zone (no two offsets of a zone are this far apart),
// so its day need not be looked up.
constexpr core::UtcMicros kSurelyBeforeWindow = 3 * core::kMicrosPerDay;

}  // namespace

std::size_t StatsRebuildTally::PhrasePeriods::indexOf(std::int64_t period) {
    const bool surelyNew = m_entries.empty() || period > m_highest;
    if (!surelyNew) {
        for (std::size_t i = m_entries.size(); i-- > 0;) {
            if (m_entries[i].period == period) {
                return i;
            }
        }
    } else {
        m_highest = period;
    }
    PhrasePeriod entry;
    entry.period = period;
    m_entries.push_back(entry);
    return m_entries.size() - 1;
}

StatsRebuildTally::Counts& StatsRebuildTally::Totals::operator[](std::int64_t period) {
    const auto [position, inserted] = m_index.try_emplace(period, m_entries.size());
    if (inserted) {
        m_entries.emplace_back(period, Counts{});
    }
    return m_entries[position->second].second;
}

StatsRebuildTally::StatsRebuildTally(const std::string& windowStart, const std::string& today)
    : m_firstKey(windowStart),
      m_lastKey(today),
      m_firstDay(core::dayNumberOfKey(windowStart)),
      m_lastDay(core::dayNumberOfKey(today)),
      m_windowStart(core::dayStartLocal(windowStart)) {}

void StatsRebuildTally::followZoneChanges(core::UtcMicros now) {
    m_localDays.followZoneChanges(now);
}

bool StatsRebuildTally::inWindow(std::int64_t day) const {
    // Days of four-digit years order as their keys; any other day compares
    // as the text of its key (which the storage refuses anyway).
    static const std::int64_t firstFourDigitDay = core::daysFromCivil(0, 1, 1);
    static const std::int64_t lastFourDigitDay = core::daysFromCivil(9999, 12, 31);
    if (day >= firstFourDigitDay && day <= lastFourDigitDay) {
        return day >= m_firstDay && day <= m_lastDay;
    }
    const std::string key = core::dayKeyOfNumber(day);
    return key >= m_firstKey && key <= m_lastKey;
}

std::int64_t StatsRebuildTally::windowDayOf(core::UtcMicros instant) {
    if (instant < m_windowStart - kSurelyBeforeWindow) {
        return kOutside;
    }
    const std::int64_t day = m_localDays.dayNumber(instant);
    return inWindow(day) ? day : kOutside;
}

void StatsRebuildTally::addPhrase(const std::vector<core::Answer>& history,
                                  core::UtcMicros createdAt) {
    // Answers before the window's first instant fall on days before it: a
    // history without a later answer has no day in it.
    const bool countsDays =
        std::any_of(history.begin(), history.end(),
                    [&](const core::Answer& answer) { return answer.timestamp >= m_windowStart; });
    m_phraseDays.clear();
    m_phraseMonths.clear();
    bool started = false;
    std::int64_t month = 0;
    std::int64_t day = 0;
    std::size_t monthEntry = 0;
    std::size_t dayEntry = 0;
    // The phrase's quantity when the current period was entered.
    double monthBoundary = 0.0;
    double dayBoundary = 0.0;
    int streak = 0;
    int mistakes = 0;
    for (const core::Answer& answer : history) {
        const std::int64_t answerMonth = core::utcMonthNumber(answer.timestamp);
        const std::int64_t answerDay = countsDays ? windowDayOf(answer.timestamp) : kOutside;
        const bool monthChanges = !started || answerMonth != month;
        const bool dayChanges = !started || answerDay != day;
        if (started && (monthChanges || dayChanges)) {
            const double quantity = core::computePhraseLpq(streak, mistakes);
            if (monthChanges) {
                m_phraseMonths.at(monthEntry).lpqDelta += quantity - monthBoundary;
                monthBoundary = quantity;
            }
            if (dayChanges) {
                m_phraseDays.at(dayEntry).lpqDelta += quantity - dayBoundary;
                dayBoundary = quantity;
            }
        }
        if (monthChanges) {
            monthEntry = m_phraseMonths.indexOf(answerMonth);
            month = answerMonth;
        }
        if (dayChanges) {
            dayEntry = m_phraseDays.indexOf(answerDay);
            day = answerDay;
        }
        started = true;
        PhrasePeriod& inMonth = m_phraseMonths.at(monthEntry);
        PhrasePeriod& inDay = m_phraseDays.at(dayEntry);
        inMonth.nAnswers += 1;
        inDay.nAnswers += 1;
        if (answer.correct) {
            inMonth.nCorrectAnswers += 1;
            inDay.nCorrectAnswers += 1;
            ++streak;
        } else {
            ++mistakes;
            streak = 0;
        }
    }
    if (started) {
        const double quantity = core::computePhraseLpq(streak, mistakes);
        m_phraseMonths.at(monthEntry).lpqDelta += quantity - monthBoundary;
        m_phraseDays.at(dayEntry).lpqDelta += quantity - dayBoundary;
    }
    addTo(m_days, m_phraseDays);
    addTo(m_months, m_phraseMonths);

    if (createdAt >= m_windowStart) {
        const std::int64_t createdDay = m_localDays.dayNumber(createdAt);
        if (inWindow(createdDay)) {
            m_days[createdDay].nNewPhrases += 1;
        }
    }
    m_months[core::utcMonthNumber(createdAt)].nNewPhrases += 1;
}

void StatsRebuildTally::addTo(Totals& totals, const PhrasePeriods& periods) {
    for (const PhrasePeriod& sums : periods) {
        if (sums.period == kOutside) {
            continue;
        }
        Counts& counts = totals[sums.period];
        counts.nAnswers += sums.nAnswers;
        counts.nCorrectAnswers += sums.nCorrectAnswers;
        counts.learnedPhraseQuantity += sums.lpqDelta;
    }
}

std::vector<StatsRebuildTally::Row> StatsRebuildTally::dayRows() const {
    std::vector<Row> rows;
    rows.reserve(m_days.entries().size());
    for (const auto& [day, counts] : m_days.entries()) {
        rows.push_back(Row{core::dayKeyOfNumber(day), counts});
    }
    return rows;
}

std::vector<StatsRebuildTally::Row> StatsRebuildTally::monthRows() const {
    std::vector<Row> rows;
    rows.reserve(m_months.entries().size());
    for (const auto& [month, counts] : m_months.entries()) {
        rows.push_back(Row{core::monthKeyOfNumber(month), counts});
    }
    return rows;
}

}  // namespace mivor::app
