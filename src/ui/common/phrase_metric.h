#pragma once

// The metrics of a phrase: their names and explanations, as the metrics
// section shows them and the phrase editor's help text lists them.

#include <QString>

#include <array>

namespace mivor::ui {

enum class PhraseMetric {
    added,
    nextReview,
    postpone,
    lpq,
    reps,
    bestDt,
    signature,
    lastReview,
    dt,
};

// Every metric in the order the help text lists them.
inline constexpr std::array<PhraseMetric, 9> kAllPhraseMetrics = {
    PhraseMetric::added,     PhraseMetric::nextReview, PhraseMetric::postpone,
    PhraseMetric::lpq,       PhraseMetric::reps,       PhraseMetric::bestDt,
    PhraseMetric::signature, PhraseMetric::lastReview, PhraseMetric::dt,
};

QString phraseMetricLabel(PhraseMetric metric);
QString phraseMetricDescription(PhraseMetric metric);

// Nine lines, one per metric in order: "  • <label> — <description>", joined
// with line feeds.
QString phraseMetricsHelpText();

}  // namespace mivor::ui
