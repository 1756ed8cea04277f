#pragma once

// What a rebuild of a deck's statistics counts from its live phrases: for
// each local day of a window and each UTC month, the new phrases, answers,
// correct answers and learned phrase quantity, in the order the periods are
// first met (the order their rows are written in).
//
// A history adds to its periods what computePhraseContributions gives for it
// (localDayKey for days, utcMonthKey for months), without its text keys: each
// history is walked once for its days and months together, with the periods
// as numbers (core/period_keys.h), and the keys are written only for the rows
// at the end. A phrase's quantity for a period is summed before it is added to
// the period's total, in the same order as before, so the totals come out the
// same to the last bit.
//
// The local days follow TZ as it is when they are met; a holder that lets
// other work run between phrases calls followZoneChanges before each stretch.
// One thread at a time.

#include "core/answer_history.h"
#include "core/clock.h"
#include "core/utc_time.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mivor::app {

class StatsRebuildTally {
public:
    struct Counts {
        std::int64_t nNewPhrases = 0;
        std::int64_t nAnswers = 0;
        std::int64_t nCorrectAnswers = 0;
        double learnedPhraseQuantity = 0.0;
    };

    struct Row {
        std::string key;
        Counts counts;
    };

    // Counts the local days from windowStart to today (keys "YYYYMMDD"; the
    // window starts at dayStartLocal(windowStart) in the zone of now) and
    // every month. Throws ArgumentError for a malformed key.
    StatsRebuildTally(const std::string& windowStart, const std::string& today);

    // LocalDayCache::followZoneChanges for the days met so far.
    void followZoneChanges(core::UtcMicros now);

    // Adds a live phrase: its history (in history order) and its creation.
    void addPhrase(const std::vector<core::Answer>& history, core::UtcMicros createdAt);

    // The rows, in the order their periods were first met.
    std::vector<Row> dayRows() const;
    std::vector<Row> monthRows() const;

private:
    // One phrase's sums for one period.
    struct PhrasePeriod {
        std::int64_t period = 0;
        std::int64_t nAnswers = 0;
        std::int64_t nCorrectAnswers = 0;
        double lpqDelta = 0.0;
    };

    // A phrase's periods in the order met. Histories run forward in time, so
    // a period past every one met is new without a search; one met before
    // (clocks that disagree) is found again.
    class PhrasePeriods {
    public:
        void clear() { m_entries.clear(); }
        // The period's entry, appended when the phrase had not met it.
        std::size_t indexOf(std::int64_t period);
        PhrasePeriod& at(std::size_t index) { return m_entries[index]; }
        auto begin() const noexcept { return m_entries.begin(); }
        auto end() const noexcept { return m_entries.end(); }

    private:
        std::vector<PhrasePeriod> m_entries;
        std::int64_t m_highest = 0;
    };

    // The deck's totals by period number, in the order first met.
    class Totals {
    public:
        Counts& operator[](std::int64_t period);
        const std::vector<std::pair<std::int64_t, Counts>>& entries() const { return m_entries; }

    private:
        std::vector<std::pair<std::int64_t, Counts>> m_entries;
        std::unordered_map<std::int64_t, std::size_t> m_index;
    };

    // The instant's local day when it is in the window, else kOutside.
    std::int64_t windowDayOf(core::UtcMicros instant);
    bool inWindow(std::int64_t day) const;
    // Adds a phrase's sums to the totals, in the order the phrase met them.
    static void addTo(Totals& totals, const PhrasePeriods& periods);

    std::string m_firstKey;
    std::string m_lastKey;
    std::int64_t m_firstDay = 0;
    std::int64_t m_lastDay = 0;
    core::UtcMicros m_windowStart = 0;
    core::LocalDayCache m_localDays;
    PhrasePeriods m_phraseDays;
    PhrasePeriods m_phraseMonths;
    Totals m_days;
    Totals m_months;
};

}  // namespace mivor::app
