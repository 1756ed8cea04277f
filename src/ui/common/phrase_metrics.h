#pragma once

// What the metrics section of a phrase shows, computed apart from the
// widgets: one row per metric that applies, in the section's order, with the
// value in the form its cell draws. Pure apart from the time it is given.

#include "core/answer_history.h"
#include "core/utc_time.h"
#include "database/rows/phrase.h"
#include "ui/common/phrase_metric.h"

#include <QString>

#include <variant>
#include <vector>

namespace mivor::ui {

// A point in time shown with its distance from now.
struct MetricTimestamp {
    core::UtcMicros time = 0;
    bool neutral = false;

    friend bool operator==(const MetricTimestamp&, const MetricTimestamp&) = default;
};

// "<streak> / <mistakes> / <total>", the mistakes in red.
struct MetricReps {
    int streak = 0;
    int mistakes = 0;
    int total = 0;

    friend bool operator==(const MetricReps&, const MetricReps&) = default;
};

// The scheduling formula "tau × Y" with the streak as an exponent and
// " = T"; T is the stored distance between the last answer and the next
// review.
struct MetricFormula {
    QString base;
    QString exponent;
    QString result;

    friend bool operator==(const MetricFormula&, const MetricFormula&) = default;
};

using MetricValue = std::variant<QString, MetricTimestamp, MetricReps, MetricFormula>;

struct PhraseMetricRow {
    PhraseMetric metric;
    MetricValue value;
};

// The rows for a phrase and its decoded answers (oldest first) at now:
// Added, Next review, Postpone (only while it lies after now), LPQ, Reps,
// Best Δt, Signature (with answers), Last review (with lastAnsweredAt) and Δt
// (with both). LPQ and Y are written with two decimals.
std::vector<PhraseMetricRow> phraseMetricRows(const db::Phrase& phrase,
                                              const std::vector<core::Answer>& answers,
                                              core::UtcMicros now);

// value with exactly two decimals; an exact tie rounds away from zero
// (0.125 gives "0.13", where printf gives "0.12").
QString formatTwoDecimals(double value);
// The same with exactly one decimal (0.25 gives "0.3").
QString formatOneDecimal(double value);

}  // namespace mivor::ui
