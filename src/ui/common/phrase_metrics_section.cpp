/*
 * Builds a phrase's metrics table as widgets: each row from phraseMetricRows becomes a label,
 * whose tooltip is the metric's description, beside a value widget chosen by the value's variant
 * alternative. The table sits in a scroll area that scrolls only sideways and takes its content's
 * height, so a wide row scrolls instead of widening the card. The constructor and setData both go
 * through rebuild, which replaces the whole table; heightAtWidth measures the section without a
 * layout pass.
 */
#include "ui/common/phrase_metrics_section.h"

#include "ui/common/monospace_font.h"
#include "ui/common/newline_selection.h"
#include "ui/common/phrase_metrics.h"
#include "ui/common/selectable_text.h"
#include "ui/common/timestamp_with_delta.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <utility>

namespace mivor::ui {
namespace {

// These are the object-name suffixes of the rows, and row() finds rows by them, so each enumerator
// needs a distinct name here.
QString metricName(PhraseMetric metric) {
    switch (metric) {
    case PhraseMetric::added:
        return QStringLiteral("added");
    case PhraseMetric::nextReview:
        return QStringLiteral("nextReview");
    case PhraseMetric::postpone:
        return QStringLiteral("postpone");
    case PhraseMetric::lpq:
        return QStringLiteral("lpq");
    case PhraseMetric::reps:
        return QStringLiteral("reps");
    case PhraseMetric::bestDt:
        return QStringLiteral("bestDt");
    case PhraseMetric::signature:
        return QStringLiteral("signature");
    case PhraseMetric::lastReview:
        return QStringLiteral("lastReview");
    case PhraseMetric::dt:
        return QStringLiteral("dt");
    }
    return {};
}

// A monospaced, unwrapped value piece, so digits line up across rows and a long value widens the
// table instead of breaking.
SelectableText* valueText(const QString& text, const QFont& base, QWidget* parent) {
    auto* piece = new SelectableText(text, parent);
    piece->setFont(monospaceFont(base));
    piece->setWordWrap(false);
    return piece;
}

// Pieces of one value glued without separators when selected, as one text.
QWidget* inlinePieces(const std::vector<QWidget*>& pieces, QWidget* parent) {
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (QWidget* piece : pieces) {
        row->addWidget(piece, 0, Qt::AlignTop);
    }
    row->addStretch();
    return new NewlineSelectionBlock(holder, true, false, parent);
}

// Branches on the variant's active alternative; the last case relies on std::get, which throws
// std::bad_variant_access for any alternative not handled above it.
QWidget* valueWidget(const MetricValue& value, core::UtcMicros now, const QFont& base) {
    if (const auto* text = std::get_if<QString>(&value)) {
        return valueText(*text, base, nullptr);
    }
    if (const auto* timestamp = std::get_if<MetricTimestamp>(&value)) {
        return new TimestampWithDelta(timestamp->time, timestamp->neutral, now);
    }
    if (const auto* reps = std::get_if<MetricReps>(&value)) {
        // Reps is split into three pieces so that only the mistakes count takes the negative
        // colour; for example, streak 3, mistakes 1 and total 5 read "3 / 1 / 5" with the 1
        // coloured.
        SelectableText* mistakes = valueText(QString::number(reps->mistakes), base, nullptr);
        mistakes->setTextColour(TimestampWithDelta::negativeColour());
        return inlinePieces({valueText(QString::number(reps->streak) + QStringLiteral(" / "), base,
                                       nullptr),
                             mistakes,
                             valueText(QStringLiteral(" / ") + QString::number(reps->total), base,
                                       nullptr)},
                            nullptr);
    }
    const auto& formula = std::get<MetricFormula>(value);
    QFont exponentFont = monospaceFont(base);
    // A 10-px monospaced exponent, smaller than the base font, so the streak reads as a
    // superscript.
    exponentFont.setPixelSize(10);
    auto* exponent = new SelectableText(formula.exponent);
    exponent->setFont(exponentFont);
    exponent->setWordWrap(false);
    // Top-aligned beside full-size text, the small exponent sits raised.
    return inlinePieces({valueText(formula.base, base, nullptr), exponent,
                         valueText(formula.result, base, nullptr)},
                        nullptr);
}

// A scroll area that only scrolls sideways and is as high as its content
// (plus the scroll bar while one is needed).
class SidewaysScrollArea final : public QScrollArea {
public:
    explicit SidewaysScrollArea(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setWidgetResizable(false);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // No Tab stop: it would show nothing, and holds nothing to press.
        setFocusPolicy(Qt::NoFocus);
    }

    QSize sizeHint() const override {
        if (widget() == nullptr) {
            return {0, 0};
        }
        const QSize content = widget()->sizeHint();
        // Compared with the current viewport width, so the bar's height is reserved only while the
        // content is wider than the visible area.
        const bool needsBar = content.width() > viewport()->width();
        const int bar = needsBar ? horizontalScrollBar()->sizeHint().height() : 0;
        return {content.width(), content.height() + bar};
    }
    // A width of 0 lets the layout squeeze the area below its content's width, and sideways
    // scrolling covers the rest; the height stays the full hint.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        if (widget() != nullptr) {
            // The content is at least as wide as the viewport, so short rows still fill it, and
            // exactly its hinted height, since nothing scrolls vertically.
            widget()->resize(std::max(widget()->sizeHint().width(), viewport()->width()),
                             widget()->sizeHint().height());
        }
        // A resize can add or remove the scroll bar, which changes the wanted height; the fixed
        // height is reset only when it differs.
        const int wanted = sizeHint().height();
        if (height() != wanted) {
            setFixedHeight(wanted);
        }
    }
};

}  // namespace

PhraseMetricsSection::PhraseMetricsSection(db::Phrase phrase, std::vector<core::Answer> answers,
                                           const core::Clock& clock, QWidget* parent)
    : QWidget(parent),
      m_phrase(std::move(phrase)),
      m_answers(std::move(answers)),
      m_clock(clock),
      m_scroll(new SidewaysScrollArea(this)) {
    setObjectName(QStringLiteral("phraseMetricsSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    rebuild();
}

// Mirrors SidewaysScrollArea::sizeHint, but against the given width instead of the viewport, so a
// card can be measured at a width it does not have yet; for example, content 300 wide at width 250
// adds the bar's height.
int PhraseMetricsSection::heightAtWidth(int width) const {
    if (m_scroll->widget() == nullptr) {
        return 0;
    }
    const QSize content = m_scroll->widget()->sizeHint();
    const int bar = content.width() > width ? m_scroll->horizontalScrollBar()->sizeHint().height() : 0;
    return content.height() + bar;
}

// Height of a card's details widget at a given width: the section's own measure, else
// height-for-width when the widget supports it, else its size hint's height.
int detailsHeightAtWidth(const QWidget& details, int width) {
    if (const auto* section = qobject_cast<const PhraseMetricsSection*>(&details)) {
        return section->heightAtWidth(width);
    }
    return details.hasHeightForWidth() ? details.heightForWidth(width) : details.sizeHint().height();
}

void PhraseMetricsSection::setData(db::Phrase phrase, std::vector<core::Answer> answers) {
    m_phrase = std::move(phrase);
    m_answers = std::move(answers);
    rebuild();
}

void PhraseMetricsSection::rebuild() {
    QWidget* table = buildTable();
    // The old table is deleted at once, after the new one is built, so widgets that row() returned
    // before a rebuild must not be used after it.
    delete m_scroll->takeWidget();
    m_scroll->setWidget(table);
    // The card's own background shows through (setWidget turns filling on).
    table->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    // adjustSize gives the table its hinted size first, and the area's height is then pinned to
    // its hint: the content plus any bar.
    table->adjustSize();
    m_scroll->setFixedHeight(m_scroll->sizeHint().height());
}

QWidget* PhraseMetricsSection::row(PhraseMetric metric) const {
    if (m_scroll->widget() == nullptr) {
        return nullptr;
    }
    return m_scroll->widget()->findChild<QWidget*>(QStringLiteral("metric_") + metricName(metric));
}

QWidget* PhraseMetricsSection::buildTable() {
    // now is read once, so every row's relative time and the Postpone check use the same instant.
    const core::UtcMicros now = m_clock.now();
    auto* column = new QWidget;
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);

    QFont labelFont = font();
    labelFont.setWeight(QFont::DemiBold);
    for (const PhraseMetricRow& metricRow : phraseMetricRows(m_phrase, m_answers, now)) {
        auto* rowWidget = new QWidget;
        rowWidget->setObjectName(QStringLiteral("metric_") + metricName(metricRow.metric));
        auto* cells = new QHBoxLayout(rowWidget);
        cells->setContentsMargins(0, 0, 0, 0);
        cells->setSpacing(0);

        auto* label = new SelectableText(phraseMetricLabel(metricRow.metric) + QLatin1Char(':'));
        label->setObjectName(QStringLiteral("label"));
        label->setFont(labelFont);
        label->setFixedWidth(kLabelWidth);
        label->setToolTip(phraseMetricDescription(metricRow.metric));
        cells->addWidget(label, 0, Qt::AlignTop);

        QWidget* value = valueWidget(metricRow.value, now, font());
        value->setObjectName(QStringLiteral("value"));
        cells->addWidget(value, 0, Qt::AlignTop);
        cells->addStretch();
        rows->addWidget(rowWidget, 0, Qt::AlignLeft);
    }

    auto* block = new NewlineSelectionBlock(column, false, true);
    return block;
}

}  // namespace mivor::ui
