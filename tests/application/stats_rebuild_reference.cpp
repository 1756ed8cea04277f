/*
 * Builds a plain reference for the daily and monthly stats rebuild, and a seeded generator of
 * phrases to feed it. referenceRebuild sums each phrase's per-period contributions into day totals
 * limited to a window and month totals over all time, keeping keys in the order first met. The
 * generator gathers instants where the local day, the zone offset or the UTC month changes, and
 * nudges each by a few small steps. It then draws answer histories that start at those instants
 * often enough to land on every boundary.
 */
#include "stats_rebuild_reference.h"

#include "application/stats/contributions_map.h"
#include "application/stats/stats_computations.h"
#include "core/clock.h"
#include "core/period_keys.h"

#include <algorithm>
#include <cstddef>
#include <random>
#include <unordered_map>
#include <utility>

namespace mivor::test {

namespace {

using Row = app::StatsRebuildTally::Row;
using Counts = app::StatsRebuildTally::Counts;

// Totals by key text, in the order keys were first met.
class KeyedTotals {
public:
    // try_emplace records the next row index only for a new key, and the row is then appended so
    // that the index points at it. The returned reference lives in the vector, so it must be used
    // before the next new key can reallocate it.
    Counts& operator[](const std::string& key) {
        const auto [it, inserted] = m_index.try_emplace(key, m_rows.size());
        if (inserted) {
            m_rows.push_back(Row{key, Counts{}});
        }
        return m_rows[it->second].counts;
    }
    std::vector<Row> rows() const { return m_rows; }

private:
    std::vector<Row> m_rows;
    std::unordered_map<std::string, std::size_t> m_index;
};

}  // namespace

ReferenceRebuild referenceRebuild(const std::vector<RebuildPhrase>& phrases,
                                  const std::string& windowStart, const std::string& today) {
    // Day keys are fixed-width digits such as 20250110, so the text comparison in inWindow orders
    // them by date.
    const core::UtcMicros windowStartInstant = core::dayStartLocal(windowStart);
    const auto inWindow = [&](const std::string& day) {
        return day >= windowStart && day <= today;
    };
    KeyedTotals days;
    KeyedTotals months;
    for (const RebuildPhrase& phrase : phrases) {
        const std::vector<core::Answer>& history = phrase.history;
        // A phrase with no answer at or after the window's first instant is skipped for days.
        // Otherwise contributions are computed over the whole history and only in-window days are
        // kept, so earlier answers still shape the in-window deltas.
        const bool touchesWindow = std::any_of(
            history.begin(), history.end(),
            [&](const core::Answer& answer) { return answer.timestamp >= windowStartInstant; });
        if (touchesWindow) {
            for (const auto& [day, c] :
                 app::computePhraseContributions(history, &core::localDayKey)) {
                if (inWindow(day)) {
                    Counts& aggr = days[day];
                    aggr.nAnswers += c.nAnswers;
                    aggr.nCorrectAnswers += c.nCorrectAnswers;
                    aggr.learnedPhraseQuantity += c.lpqDelta;
                }
            }
        }
        // Months take every answer, with no window.
        for (const auto& [month, c] :
             app::computePhraseContributions(history, &core::utcMonthKey)) {
            Counts& aggr = months[month];
            aggr.nAnswers += c.nAnswers;
            aggr.nCorrectAnswers += c.nCorrectAnswers;
            aggr.learnedPhraseQuantity += c.lpqDelta;
        }
        // Both checks are needed: the instant test drops phrases made before the window, and
        // inWindow drops those created after today.
        if (phrase.createdAt >= windowStartInstant) {
            const std::string day = core::localDayKey(phrase.createdAt);
            if (inWindow(day)) {
                days[day].nNewPhrases += 1;
            }
        }
        months[core::utcMonthKey(phrase.createdAt)].nNewPhrases += 1;
    }
    // Rows come out in the order their keys were first met across phrases, not sorted.
    return ReferenceRebuild{days.rows(), months.rows()};
}

}  // namespace mivor::test

namespace mivor::test {

namespace {

constexpr core::UtcMicros kSecondMicros = core::kMicrosPerSecond;
constexpr core::UtcMicros kHourMicros = core::kMicrosPerHour;
constexpr core::UtcMicros kDayMicros = core::kMicrosPerDay;

// Seconds east of UTC in force at the instant.
core::UtcMicros offsetAt(core::UtcMicros instant) {
    // Floors the instant to a whole second, also below zero. For example, -1 gives ((-1 % 1000000)
    // + 1000000) % 1000000 = 999999, so second is -1000000.
    const core::UtcMicros second =
        instant - ((instant % kSecondMicros) + kSecondMicros) % kSecondMicros;
    // Reading the local wall time back as if it were UTC and subtracting the instant gives the
    // offset, in the instant's own units.
    return core::fromUtcCivil(core::localCivil(second)) - second;
}

// The first whole second in (from, to] where `differs(second)` holds, given
// that it holds at `to` and not at `from`.
template <typename Differs>
core::UtcMicros firstSecondWhere(core::UtcMicros from, core::UtcMicros to, Differs differs) {
    // Bisection that keeps differs false at from and true at to. The middle is a whole number of
    // seconds past from, and the loop stops once the two ends are at most one second apart. From 0
    // to one hour, the first try is 1800 s.
    while (to - from > kSecondMicros) {
        const core::UtcMicros middle = from + ((to - from) / 2 / kSecondMicros) * kSecondMicros;
        if (differs(middle)) {
            to = middle;
        } else {
            from = middle;
        }
    }
    return to;
}

// Every instant in [from, to) where the local day or the offset changes.
void addChanges(core::UtcMicros from, core::UtcMicros to, std::vector<core::UtcMicros>& out) {
    core::CivilDateTime before = core::localCivil(from);
    core::UtcMicros offsetBefore = offsetAt(from);
    // Samples every hour, so each change is found by bisecting only the hour in which the sampled
    // day or offset first differs.
    for (core::UtcMicros t = from + kHourMicros; t < to; t += kHourMicros) {
        const core::CivilDateTime now = core::localCivil(t);
        const core::UtcMicros offsetNow = offsetAt(t);
        if (now.day != before.day) {
            const int day = now.day;
            // The lambda captures the new day number by value, so it tests for arrival at that
            // day.
            out.push_back(firstSecondWhere(t - kHourMicros, t, [day](core::UtcMicros s) {
                return core::localCivil(s).day == day;
            }));
        }
        if (offsetNow != offsetBefore) {
            out.push_back(firstSecondWhere(t - kHourMicros, t, [offsetNow](core::UtcMicros s) {
                return offsetAt(s) == offsetNow;
            }));
        }
        before = now;
        offsetBefore = offsetNow;
    }
}

}  // namespace

RebuildWindow rebuildWindow(core::UtcMicros now) {
    // The window runs from the first day of the month before now's local month through now's local
    // day.
    return RebuildWindow{core::prevMonth(core::localMonthKey(now)) + "01", core::localDayKey(now)};
}

std::vector<RebuildPhrase> generateRebuildPhrases(std::uint64_t seed, int count,
                                                  core::UtcMicros now) {
    const core::UtcMicros windowStart = core::dayStartLocal(rebuildWindow(now).firstDay);
    // Starts with the window's first local midnight and the instant three days before it.
    std::vector<core::UtcMicros> changes{windowStart, windowStart - 3 * kDayMicros};
    // Every local midnight of the window and the days before it.
    addChanges(windowStart - 5 * kDayMicros, now + 3 * kDayMicros, changes);
    // UTC month starts, the local midnights around them, and the clock
    // changes of two years.
    const core::CivilDateTime today = core::utcCivil(now);
    // Covers 30 UTC months, three after the current one and 26 before it. Each comes from a month
    // count, year * 12 + month - 1 - back, split back into year and month.
    for (int back = -3; back <= 26; ++back) {
        const std::int64_t month = today.year * 12 + (today.month - 1) - back;
        core::CivilDateTime first;
        first.year = month / 12;
        first.month = static_cast<int>(month % 12) + 1;
        const core::UtcMicros start = core::fromUtcCivil(first);
        changes.push_back(start);
        addChanges(start - 2 * kDayMicros, start + 2 * kDayMicros, changes);
    }
    // Scans from 800 days back to 60 days ahead in 20-day pieces. It keeps only the points where
    // the offset one second earlier differs.
    for (core::UtcMicros from = now - 800 * kDayMicros; from < now + 60 * kDayMicros;
         from += 20 * kDayMicros) {
        // Only the offset changes are new here; the days come along.
        std::vector<core::UtcMicros> found;
        addChanges(from, from + 20 * kDayMicros, found);
        for (const core::UtcMicros t : found) {
            if (offsetAt(t) != offsetAt(t - kSecondMicros)) {
                changes.push_back(t);
            }
        }
    }
    std::vector<core::UtcMicros> pool;
    for (const core::UtcMicros change : changes) {
        for (const core::UtcMicros step :
             {-kHourMicros, -kSecondMicros, core::UtcMicros{-1}, core::UtcMicros{0},
              core::UtcMicros{1}, kSecondMicros, kHourMicros}) {
            pool.push_back(change + step);
        }
    }

    // A fixed seed with the same now and zone gives the same phrases under the same standard
    // library.
    std::mt19937_64 random(seed);
    const auto uniform = [&](core::UtcMicros low, core::UtcMicros high) {
        return std::uniform_int_distribution<core::UtcMicros>(low, high)(random);
    };
    const auto chance = [&](int percent) { return uniform(0, 99) < percent; };
    const auto anyTime = [&] {
        // 60% of times come from the boundary pool, the rest from anywhere between two years back
        // and 60 days ahead.
        if (chance(60)) {
            return pool[static_cast<std::size_t>(
                uniform(0, static_cast<core::UtcMicros>(pool.size()) - 1))];
        }
        return uniform(now - 730 * kDayMicros, now + 60 * kDayMicros);
    };

    std::vector<RebuildPhrase> phrases;
    for (int i = 0; i < count; ++i) {
        RebuildPhrase phrase;
        const core::UtcMicros lengthDraw = uniform(0, 99);
        // 12% of phrases get no answers, 13% get one, 40% get two to ten, and 35% get eleven to
        // sixty.
        const int length = lengthDraw < 12   ? 0
                           : lengthDraw < 25 ? 1
                           : lengthDraw < 65 ? static_cast<int>(uniform(2, 10))
                                             : static_cast<int>(uniform(11, 60));
        core::UtcMicros t = anyTime();
        for (int j = 0; j < length; ++j) {
            if (j > 0) {
                const core::UtcMicros step = uniform(0, 99);
                // 35% of steps stay within ten minutes. 25% jump to a fresh time, kept if it is
                // not earlier or by a 20% chance, and otherwise advance one hour to 20 days. 34%
                // advance one hour to 30 days. 6% step back up to three days, which gives
                // out-of-order histories.
                if (step < 35) {
                    t += uniform(0, 10 * 60 * kSecondMicros);
                } else if (step < 60) {
                    const core::UtcMicros next = anyTime();
                    t = next >= t || chance(20) ? next : t + uniform(kHourMicros, 20 * kDayMicros);
                } else if (step < 94) {
                    t += uniform(kHourMicros, 30 * kDayMicros);
                } else {
                    t -= uniform(1, 3 * kDayMicros);
                }
            }
            // 75% of answers are correct.
            phrase.history.emplace_back(t, chance(75));
        }
        // Half the time, and always when there are no answers, the creation time is drawn on its
        // own and may fall after the first answer. Otherwise it is up to 30 days before the first
        // answer.
        phrase.createdAt = phrase.history.empty() || chance(50)
                               ? anyTime()
                               : phrase.history.front().timestamp - uniform(0, 30 * kDayMicros);
        phrases.push_back(std::move(phrase));
    }
    return phrases;
}

}  // namespace mivor::test
