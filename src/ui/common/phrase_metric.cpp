/*
 * Maps each phrase metric to a short label and a longer description, and joins them into a
 * bulleted help list in kAllPhraseMetrics order. The label switch and the description switch are
 * separate, so a new enumerator needs a case in each, and an entry in kAllPhraseMetrics, before it
 * shows in the help text.
 */
#include "ui/common/phrase_metric.h"

#include <QStringList>

namespace mivor::ui {

QString phraseMetricLabel(PhraseMetric metric) {
    switch (metric) {
        case PhraseMetric::added: return QStringLiteral("Added");
        case PhraseMetric::nextReview: return QStringLiteral("Next review");
        case PhraseMetric::postpone: return QStringLiteral("Postpone");
        case PhraseMetric::lpq: return QStringLiteral("LPQ");
        case PhraseMetric::reps: return QStringLiteral("Reps");
        case PhraseMetric::bestDt: return QStringLiteral("Best \u0394t");
        case PhraseMetric::signature: return QStringLiteral("Signature");
        case PhraseMetric::lastReview: return QStringLiteral("Last review");
        case PhraseMetric::dt: return QStringLiteral("\u0394t");
    }
    // Reached only for a value outside the enum's cases; the empty string keeps the function
    // returning on every path.
    return {};
}

QString phraseMetricDescription(PhraseMetric metric) {
    switch (metric) {
        case PhraseMetric::added: return QStringLiteral("When this phrase was created");
        case PhraseMetric::nextReview: return QStringLiteral("Scheduled date for the next review");
        case PhraseMetric::postpone:
            return QStringLiteral("Phrase will not appear for review before this date");
        case PhraseMetric::lpq:
            return QStringLiteral(
                "Learned phrase quantity \u2014 a score in [0, 1] measuring how well this phrase has been "
                "retained");
        case PhraseMetric::reps:
            return QStringLiteral(
                "Correct-answer streak (the number of the latest consecutive correct answers) / total "
                "mistakes / total answers");
        case PhraseMetric::bestDt:
            return QStringLiteral("Best recall interval since last mistake / best recall interval overall");
        case PhraseMetric::signature:
            return QStringLiteral("Answer history: 1 = correct, 0 = wrong (oldest first)");
        case PhraseMetric::lastReview: return QStringLiteral("When this phrase was last reviewed");
        case PhraseMetric::dt:
            return QStringLiteral(
                "Scheduled interval: tau \u00D7 Y^nc = T, where tau = base interval, Y = "
                "exponentBase^(1/penaltyFactor^nm), nc = correct-answer streak, nm = total wrong answers, "
                "T = next scheduled interval");
    }
    return {};
}

QString phraseMetricsHelpText() {
    QStringList lines;
    for (const PhraseMetric metric : kAllPhraseMetrics) {
        // Each line is two spaces, a bullet (U+2022), the label, a spaced em dash (U+2014) and the
        // description.
        lines << QStringLiteral("  \u2022 ") + phraseMetricLabel(metric) + QStringLiteral(" \u2014 ") +
                     phraseMetricDescription(metric);
    }
    // Joined with line feeds and no trailing one, so the nine metrics give nine lines and eight
    // separators.
    return lines.join(u'\n');
}

}  // namespace mivor::ui
