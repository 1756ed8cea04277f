#pragma once

// The statistics table's header row, painted: 16 px in from the left, each
// column's label on its column's shading (Period left with a 32 px inset,
// the others centred, in semi-bold 12 px), the 6 px filler shaded like the
// effort group, and each column's description as its tooltip. The Period
// cell stays in place; the other cells lie in a strip that shows the shared
// sideways offset and moves it on a horizontal or Shift+wheel. Interface
// thread only.

#include "ui/stats/stats_columns.h"

#include <QWidget>

#include <optional>

namespace mivor::ui {

class StatsHorizontalScroll;

class StatsTableHeader : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 32;

    // `scroll` must outlive the header.
    explicit StatsTableHeader(StatsHorizontalScroll& scroll, QWidget* parent = nullptr);

    // The sideways offset the strip shows now (px).
    double shownOffset() const;
    // How far the strip can move (px, 0 or more).
    double maxExtent() const;
    // The column under a point of this widget; absent over the margin, the
    // filler or past the end.
    std::optional<StatsColumn> columnAt(QPoint point) const;
    // The tooltip shown at a point: the description of the column there;
    // empty where there is none.
    QString toolTipAt(QPoint point) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int stripWidth() const;

    StatsHorizontalScroll* m_scroll;
};

}  // namespace mivor::ui
