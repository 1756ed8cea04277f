#pragma once

// A point in time followed by its signed distance from a reference time, in
// monospace: "2024-03-05 07:08 (+1.5 h)". The distance is grey when neutral,
// else red when negative and green otherwise (0 included). Both texts take
// part in an enclosing selection. Interface thread.

#include "core/utc_time.h"

#include <QColor>
#include <QWidget>

namespace mivor::ui {

class SelectableText;

class TimestampWithDelta : public QWidget {
    Q_OBJECT

public:
    TimestampWithDelta(core::UtcMicros time, bool neutral, core::UtcMicros reference,
                       QWidget* parent = nullptr);

    SelectableText* timestampText() const { return m_timestamp; }
    SelectableText* deltaText() const { return m_delta; }

    static QColor neutralColour();
    static QColor negativeColour();
    static QColor positiveColour();

private:
    SelectableText* m_timestamp;
    SelectableText* m_delta;
};

}  // namespace mivor::ui
