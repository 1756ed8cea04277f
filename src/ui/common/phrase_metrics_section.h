#pragma once

// The metrics table of one phrase (phrase_metrics.h): a label column 110 px
// wide whose cells carry the metric's description as tooltip, and the values
// in monospace. The table is one selection block, so it copies as lines
// "Label: value", and scrolls sideways when the card is narrow. Interface
// thread.

#include "core/answer_history.h"
#include "core/clock.h"
#include "database/rows/phrase.h"
#include "ui/common/phrase_metric.h"

#include <QWidget>

#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace mivor::ui {

// The height of a card's details (a metrics section, or any widget such as
// the line saying the history could not be read) laid out `width` wide.
int detailsHeightAtWidth(const QWidget& details, int width);

class PhraseMetricsSection : public QWidget {
    Q_OBJECT

public:
    static constexpr int kLabelWidth = 110;

    // answers: the phrase's history decoded by the caller, oldest first. The
    // distances to now are read from clock (which must outlive the section)
    // at construction and at every rebuild().
    PhraseMetricsSection(db::Phrase phrase, std::vector<core::Answer> answers,
                         const core::Clock& clock = core::systemClock(), QWidget* parent = nullptr);

    // Shows new data, re-reading the current time.
    void setData(db::Phrase phrase, std::vector<core::Answer> answers);
    void rebuild();

    // The row of a metric (objectName "metric_<name>"), null when not shown.
    QWidget* row(PhraseMetric metric) const;

    QScrollArea* scrollArea() const { return m_scroll; }

    // The height the section takes once laid out `width` wide: the table,
    // and the sideways scroll bar when the table is wider. Unlike the
    // section's own size hint it needs no layout pass first.
    int heightAtWidth(int width) const;

private:
    QWidget* buildTable();

    db::Phrase m_phrase;
    std::vector<core::Answer> m_answers;
    const core::Clock& m_clock;
    QScrollArea* m_scroll;
};

}  // namespace mivor::ui
