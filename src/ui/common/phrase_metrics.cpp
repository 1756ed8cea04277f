/*
 * Computes the metric rows of a phrase from its stored times and its answer history, along with
 * the fixed-decimal formatting those rows use. The answer statistics are derived once, up front.
 * Rows are then appended in display order, and Postpone, Signature, Last review and Δt are added
 * only when their conditions hold.
 */
#include "ui/common/phrase_metrics.h"

#include "core/format_duration.h"
#include "core/review_scheduling.h"

#include <cmath>
#include <cstdlib>

namespace mivor::ui {
namespace {

QString duration(double hours) {
    return QString::fromStdString(core::formatDuration(hours));
}

// Answer-derived durations are in microseconds, while duration() takes hours, so they are divided
// by the hour length first.
double microsToHours(double micros) {
    return micros / core::kHourMicros;
}

}  // namespace

// QString::number with 'f' fixes the number of decimals; for example, 2.0 gives "2.00".
QString formatTwoDecimals(double value) {
    return QString::number(value, 'f', 2);
}

QString formatOneDecimal(double value) {
    return QString::number(value, 'f', 1);
}

std::vector<PhraseMetricRow> phraseMetricRows(const db::Phrase& phrase,
                                              const std::vector<core::Answer>& answers,
                                              core::UtcMicros now) {
    const core::AnswerHistoryStats stats = core::answerHistoryStats(answers);
    const int streak = stats.nCorrectSinceLastMistake;
    const int mistakes = stats.nMistakes;
    const int total = static_cast<int>(answers.size());
    const std::string signature = core::getSignatureFromAnswers(answers);
    const core::BestRetention best = core::computeBestRetention(answers);

    std::vector<PhraseMetricRow> rows;
    rows.push_back({PhraseMetric::added, MetricTimestamp{phrase.createdAt, true}});
    rows.push_back({PhraseMetric::nextReview, MetricTimestamp{phrase.nextRepeatAt, false}});
    // Strictly after now: a postponement that has passed, or that ends exactly at now, gets no
    // row.
    if (phrase.postponeRepeatTill > now) {
        rows.push_back({PhraseMetric::postpone, MetricTimestamp{phrase.postponeRepeatTill, false}});
    }
    rows.push_back({PhraseMetric::lpq, formatTwoDecimals(core::computePhraseLpq(streak, mistakes))});
    rows.push_back({PhraseMetric::reps, MetricReps{streak, mistakes, total}});
    rows.push_back({PhraseMetric::bestDt,
                    duration(microsToHours(static_cast<double>(best.sinceLastMistake))) +
                        QStringLiteral(" / ") +
                        duration(microsToHours(static_cast<double>(best.overall)))});
    if (!signature.empty()) {
        rows.push_back({PhraseMetric::signature, QString::fromStdString(signature)});
    }
    if (phrase.lastAnsweredAt) {
        rows.push_back({PhraseMetric::lastReview, MetricTimestamp{*phrase.lastAnsweredAt, true}});
    }
    // Y as the Δt description defines it: exponentBase raised to 1 over penaltyFactor to the power
    // of the mistake count.
    if (!answers.empty() && phrase.lastAnsweredAt) {
        const double y = core::schedulingPow(
            core::kExponentBase, 1 / core::schedulingPow(core::kPenaltyFactor, mistakes));
        // The stored interval, not one recomputed from the formula: after a
        // wrong answer the review is due at once and T is 0.
        const double storedMicros =
            std::fabs(static_cast<double>(phrase.nextRepeatAt - *phrase.lastAnsweredAt));
        // The row shows tau × Y with the streak as a superscript, then the stored T; fabs keeps T
        // non-negative even if the next review lies before the last answer.
        rows.push_back({PhraseMetric::dt,
                        MetricFormula{duration(core::kMinutesToHours) + QStringLiteral(" × ") +
                                          formatTwoDecimals(y),
                                      QString::number(streak),
                                      QStringLiteral(" = ") + duration(microsToHours(storedMicros))}});
    }
    return rows;
}

}  // namespace mivor::ui
