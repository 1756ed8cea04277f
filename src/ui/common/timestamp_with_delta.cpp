/*
 * Builds a left-aligned row of two selectable monospace texts: the formatted time, then its
 * bracketed offset from the reference in hours. The offset is coloured by its sign unless
 * `neutral` is set.
 */
#include "ui/common/timestamp_with_delta.h"

#include "core/format_duration.h"
#include "core/review_scheduling.h"
#include "ui/common/format_timestamp.h"
#include "ui/common/monospace_font.h"
#include "ui/common/selectable_text.h"

#include <QHBoxLayout>

namespace mivor::ui {

QColor TimestampWithDelta::neutralColour() {
    return {0x9E, 0x9E, 0x9E};
}

QColor TimestampWithDelta::negativeColour() {
    return {0xF4, 0x43, 0x36};
}

QColor TimestampWithDelta::positiveColour() {
    return {0x4C, 0xAF, 0x50};
}

TimestampWithDelta::TimestampWithDelta(core::UtcMicros time, bool neutral,
                                       core::UtcMicros reference, QWidget* parent)
    : QWidget(parent) {
    // The offset is positive when `time` is after `reference`. It is converted to hours by
    // dividing by kHourMicros.
    const core::UtcMicros delta = time - reference;
    const QString deltaText = QLatin1Char('(') +
                              QString::fromStdString(core::formatDuration(
                                  static_cast<double>(delta) / core::kHourMicros, true)) +
                              QLatin1Char(')');

    m_timestamp = new SelectableText(formatTimestamp(time), this);
    m_timestamp->setObjectName(QStringLiteral("timestamp"));
    m_delta = new SelectableText(deltaText, this);
    m_delta->setObjectName(QStringLiteral("delta"));
    for (SelectableText* text : {m_timestamp, m_delta}) {
        text->setFont(monospaceFont(font()));
        // Without wrapping, each text stays on a single line.
        text->setWordWrap(false);
    }
    m_delta->setTextColour(neutral ? neutralColour()
                                   : (delta < 0 ? negativeColour() : positiveColour()));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(m_timestamp);
    row->addWidget(m_delta);
    // The stretch takes the spare width, keeping both texts at the left.
    row->addStretch();
}

}  // namespace mivor::ui
