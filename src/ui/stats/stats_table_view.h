#pragma once

// The statistics table's rows, painted from a StatsTableItemModel: no widget
// per row or cell. Each row is a Period cell that stays in place and a strip
// of the other eight cells and the 6 px filler that shows the shared
// sideways offset (StatsHorizontalScroll), clipped where the strip begins.
// A total row has a 1 px line above and below; a row with a divider a
// 0.5 px line above. The view is as tall as its rows and lays out only the
// rows the model inserts or changes; painting touches only the rows in the
// exposed part.
//
// A year, and a month with day rows, toggles on a tap anywhere on the row
// (the click cursor over its Period cell, the chevron in its leading area).
// By key the rows are one Tab stop: Up and Down move a current row over
// every row (StatsCurrentRow), which shows the focus mark and is scrolled
// into view below the pinned header; Space, Select, Return and keypad Enter
// on a row that toggles toggle it as a tap does, once however long held,
// and do nothing on any other row. Ctrl+A and the copy keys go on to the
// selection area around the view, as while the area has the focus, and the
// focus leaving the view drops the selection as it does the area's.
// Every other press selects text: the view is one node of the selection
// area around it (selection_node.h), so a drag, a double-click on a word or
// Ctrl+A in the area selects the cells' texts in reading order across rows,
// and the area's copy and primary selection take them, joined by their
// places on the screen as the area joins separate texts. A press elsewhere
// in the area, or the area losing the focus, drops the selection; so does a
// change of the rows. Interface thread only.

#include "ui/common/selection_node.h"
#include "ui/stats/stats_cell_layout.h"
#include "ui/stats/stats_columns.h"
#include "ui/stats/stats_current_row.h"

#include <QIcon>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QTextLayout;

namespace mivor::ui {

class SelectionArea;
class StatsHorizontalScroll;
class StatsTableItemModel;
struct StatsRow;

class StatsTableView : public QWidget, public SelectionNode {
    Q_OBJECT

public:
    using OnToggle = std::function<void(const StatsRow& row)>;

    // `model` and `scroll` must outlive the view; `onToggle` runs (guarded)
    // on a tap on a toggleable row.
    StatsTableView(const StatsTableItemModel& model, StatsHorizontalScroll& scroll, OnToggle onToggle,
                   QWidget* parent = nullptr);
    ~StatsTableView() override;

    const StatsTableItemModel& model() const { return *m_model; }

    // The sideways offset the strips show now (px).
    double shownOffset() const;
    // How far the strips can move (px, 0 or more).
    double maxExtent() const;

    // The row at `index` in this widget's coordinates.
    QRect rowRect(int index) const;
    // The visible part of a cell: the Period cell in place, the others moved
    // by the offset and cut where the strip begins (empty when out of view).
    QRect cellRect(int row, StatsColumn column) const;
    // Where a toggleable row's chevron is; absent for other rows.
    std::optional<QRect> toggleRect(int row) const;
    // The row under a y of this widget; -1 when none.
    int rowAt(int y) const;
    // The column under a point of this widget; absent over the filler or
    // past the end.
    std::optional<StatsColumn> columnAt(QPoint point) const;

    // The keyboard's current row; absent before the view first took the
    // focus.
    std::optional<int> currentRow() const { return m_current.index(); }

    // Selects every text of the table / drops the selection.
    void selectAllTexts();
    void clearTextSelection();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // SelectionNode. The content is every text of the table in reading
    // order; the selected part joins as separate texts would.
    QWidget* selectionWidget() override { return this; }
    const QWidget* selectionWidget() const override { return this; }
    int selectionContentLength() const override;
    std::optional<int> selectionReach() const override;
    std::optional<QString> selectedContent() const override;
    std::optional<QRectF> selectionBounds() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The current row, for a scroll area that shows the focused widget.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Laid;
    struct Edge {
        int text = 0;  // in reading order
        int offset = 0;
        friend auto operator<=>(const Edge&, const Edge&) = default;
    };
    // A text of the table: its row, cell and place in the cell's texts.
    struct TextRef {
        int row = 0;
        int cell = 0;
        int text = 0;
    };

    void onRowsInserted(int first, int last);
    void onRowsRemoved(int first, int last);
    void onRowsChanged(int first, int last);
    void onReset();
    void layOutRow(int index);
    void rowsMoved();
    // The current row was `before`: repaints the old and the new one and,
    // with `reveal`, scrolls the new one into view.
    void currentMoved(std::optional<int> before, bool reveal);
    // Toggles `row` as a tap does.
    void toggle(int row);
    int stripWidth() const;
    int stripOrigin() const;

    // The text's box in this widget's coordinates (the strip's moved).
    QRectF textBox(const TextRef& ref) const;
    const StatsCellText& textOf(const TextRef& ref) const;
    const QTextLayout& layoutOf(const TextRef& ref) const;
    const std::vector<TextRef>& readingOrder() const;
    // The reading-order index of a cell's first text.
    int orderOf(const TextRef& ref) const;
    std::optional<Edge> edgeAt(QPointF point) const;
    int edgeOffsetIn(const TextRef& ref, QPointF point) const;
    std::optional<std::pair<int, int>> selectedRangeOf(int order, int length) const;
    void applySelection();
    SelectionArea* area();

    void paintRow(QPainter& painter, int index, bool dark) const;
    void paintCurrentMark(QPainter& painter, const QRect& exposed) const;
    void paintCell(QPainter& painter, int row, std::size_t cell, int left, int top, bool dark) const;

    const StatsTableItemModel* m_model;
    StatsHorizontalScroll* m_scroll;
    OnToggle m_onToggle;
    std::unique_ptr<StatsTextMetrics> m_metrics;
    std::vector<Laid> m_rows;
    // The top of each row and, last, the total height.
    std::vector<int> m_tops;
    mutable std::vector<TextRef> m_order;
    // The reading-order index of each row's first text.
    mutable std::vector<int> m_rowOrderStart;
    mutable bool m_orderValid = false;
    std::optional<Edge> m_anchor;
    std::optional<Edge> m_focus;
    bool m_dragging = false;
    // A press on a toggleable row: where it went down.
    std::optional<QPointF> m_press;
    QPointer<SelectionArea> m_area;
    StatsCurrentRow m_current;
    QIcon m_closedIcon;
    QIcon m_openIcon;
};

}  // namespace mivor::ui
