#pragma once

// Sideways scrolling shared by every row of the statistics table: one offset
// that the header's strip, the rows' strips and the screen's scrollbar all
// show, each clamped to its own maximum. Whoever the user moves (the header
// or the rows by a horizontal or Shift+wheel, the scrollbar) writes the
// offset; the others follow when it changes. Rows shown later start at the
// offset. Interface thread only.

#include <QObject>

#include <optional>

class QWheelEvent;

namespace mivor::ui {

class StatsHorizontalScroll : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The offset last written (px, 0 or more).
    double offset() const { return m_offset; }
    // Writes the offset; announces it when it changed by more than 0.001 px.
    void setOffset(double offset);

signals:
    void offsetChanged(double offset);

private:
    double m_offset = 0;
};

// How far a strip `stripWidth` px wide can move: the strip's content (the
// eight columns and the filler) past its width, 0 or more.
double statsStripMaxExtent(int stripWidth);

// What a strip `stripWidth` px wide shows of `offset`: clamped to
// [0, statsStripMaxExtent].
double statsStripShownOffset(double offset, int stripWidth);

// How far a wheel event moves the strips (px, positive towards the start):
// a horizontal wheel, or Shift with the vertical one; absent for a plain
// vertical wheel, which is the page's.
std::optional<double> statsStripWheelDelta(const QWheelEvent& event);

}  // namespace mivor::ui
