#pragma once

// One cell of the statistics table: a box of its column's width shaded with
// the column's group colour, holding the content's lines as selectable
// texts (so a selection runs across cells and rows): the main text with its
// suffix, the second and third lines, then "Per day:" and "Per kreps:"
// with their values in the muted colour, aligned by the column. A Period
// cell puts its leading area (the expand toggle or an indent) before its
// lines. Interface thread only.

#include "ui/stats/stats_cell_content.h"
#include "ui/stats/stats_columns.h"

#include <QWidget>

namespace mivor::ui {

class StatsCellWidget : public QWidget {
    Q_OBJECT

public:
    // `leading`, when given, is placed in the leading area (the widget takes
    // it); the area is the content's leadingWidth wide.
    StatsCellWidget(StatsColumn column, const StatsCellContent& content, int width, QWidget* leading = nullptr,
                    QWidget* parent = nullptr);

    StatsColumn column() const { return m_column; }
    const StatsCellContent& content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StatsColumn m_column;
    StatsCellContent m_content;
};

// Whether the widget's palette is a dark one (its window colour is dark).
bool statsIsDark(const QWidget& widget);

}  // namespace mivor::ui
