#pragma once

// A column of rows that are data, with widgets only for the rows in sight.
// Each row's height is measured without a widget (the delegate lays its
// texts out) and kept per row and width; the rows' tops follow from those
// heights, so a row's box is known whether or not it has a widget. The list
// keeps widgets for the rows that cross the visible part of it (clipped by
// every ancestor, such as a scroll area's viewport) plus a margin above and
// below, and hands a widget that leaves that band to the next row that
// enters it. A list that is not shown binds nothing until it is.
//
// Rows are identified by a key; a row that keeps its key and revision keeps
// its height and its widget across setRows(), and appendRows() adds a page
// at the cost of its own rows, however many are listed.
//
// Rows are measured lazily: a row not measured at the list's width (a new
// row, or every row after a resize) counts with an estimate (its height at
// the old width, or the mean of the heights measured so far). The rows from
// the first one in sight down through the band are measured before they
// show, which moves nothing in sight; the rest are measured a batch per turn
// of the event loop, outward from the rows in sight, and when rows above the
// first one in sight change height the enclosing scroll area is moved by as
// much, so what is in sight stays where it was. Interface thread only.

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QScrollBar;

namespace mivor::ui {

class RowFocusKeeper;

class VirtualRowList : public QWidget {
    Q_OBJECT

public:
    // What the rows are; owned by the list's host and outliving the list.
    class Delegate {
    public:
        virtual ~Delegate() = default;
        // The height of the row at `index` when the list is `width` wide.
        virtual int measureRow(std::size_t index, int width) = 0;
        // A new row widget; the list parents and binds it.
        virtual QWidget* makeRowWidget() = 0;
        // Shows the row at `index` in a widget made by makeRowWidget().
        virtual void bindRowWidget(QWidget& widget, std::size_t index) = 0;
    };

    struct Row {
        std::string key;
        // Changes whenever what the row shows changes.
        std::uint64_t revision = 0;
    };

    explicit VirtualRowList(Delegate& delegate, QWidget* parent = nullptr);
    ~VirtualRowList() override;

    // The space between two rows (default 0).
    void setSpacing(int spacing);
    int spacing() const { return m_spacing; }
    // How far above and below the visible part rows keep widgets (px).
    void setMargin(int margin) { m_margin = margin; }

    // Replaces the rows. A key listed twice keeps its first row only.
    void setRows(std::vector<Row> rows);
    // Adds rows after the last; a key already listed keeps its first row.
    void appendRows(std::vector<Row> rows);
    std::size_t rowCount() const { return m_rows.size(); }
    const Row& rowAt(std::size_t index) const { return m_rows[index].row; }
    std::optional<std::size_t> indexOf(const std::string& key) const;

    // The row's box in the list's coordinates, as laid out now: measured at
    // the list's width, or estimated while the row waits to be measured.
    QRect rowRect(std::size_t index) const;
    // The row whose box holds the list's y; none in the spacing or beyond
    // the rows.
    std::optional<std::size_t> rowAtY(int y) const;
    // The same for a y on the screen (a drag's position); -1 for none, or
    // while the list is hidden.
    int rowIndexAtGlobalY(double y) const;
    // The height of every row together, with the spacing between them.
    int contentHeight() const;

    // The widget that shows the row now; null while the row is out of the
    // band of widgets (or the list is hidden).
    QWidget* widgetFor(std::size_t index) const;
    QWidget* widgetFor(const std::string& key) const;
    // Every row widget the list holds, bound or waiting for a row.
    std::size_t widgetCount() const { return m_bound.size() + m_spare.size(); }
    // True while rows wait to be measured at the list's width (a batch is
    // due at the next turn of the event loop).
    bool isMeasuring() const { return m_measureScheduled; }

    // Lays the ancestors out now, bottom up to the page of the enclosing
    // scroll area, which then sizes the page and sets its range: the boxes
    // and the range read next are those of the rows as they are, not as
    // they were before the layouts waiting in the event queue have run.
    void layOutAncestorsNow();

    // Binds and places the widgets for what is in sight now. The list calls
    // it itself when it or an ancestor moves or resizes, and after setRows.
    void placeWidgets();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Keeps the keyboard focus and a card's text selection with the rows
    // as their widgets are handed on (row_focus_keeper.h).
    const RowFocusKeeper& focusKeeper() const { return *m_focusKeeper; }

    // Gives the keyboard to the row at `index`, or to the last row when
    // there are fewer, or to the list itself when no row has a control:
    // where the focus goes when the rows that had it are taken out.
    void focusRow(std::size_t index);

protected:
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Entry {
        Row row;
        // The width the height was measured at; the height is an estimate
        // while it is not the list's width (-1: not measured since the
        // font or style changed).
        int width = -1;
        int height = 0;
    };
    struct Bound {
        QPointer<QWidget> widget;
        std::uint64_t revision = 0;
    };

    // The tops of the rows from their heights, measured or estimated.
    void layOutTops() const;
    // The height a row not yet measured counts with.
    int estimatedHeight();
    // Measures the row at the list's width; true when its height changed.
    bool measure(std::size_t index);
    // Measures the rows from `first` down while their tops lie above
    // `bottom`; true when a height changed.
    bool measureDown(std::size_t first, int bottom);
    void scheduleMeasuring();
    // One batch of the rows still to measure, nearest to the rows in sight
    // first.
    void measureSomeMore();
    QScrollBar* enclosingScrollBar() const;
    // What the ancestors let through, in the list's coordinates; empty when
    // nothing is in sight.
    std::optional<QRect> visiblePart() const;
    // The band of the list's y that keeps widgets: what is in sight plus
    // the margin; empty when nothing is in sight.
    std::optional<std::pair<int, int>> band() const;
    // The first row whose bottom lies below y.
    std::size_t firstRowEndingBelow(int y) const;
    void watchAncestors();
    void release(Bound bound);

    Delegate& m_delegate;
    int m_spacing = 0;
    int m_margin = 400;
    mutable std::vector<Entry> m_rows;
    // tops[i] is the top of row i; tops[n] the bottom of the last plus spacing.
    mutable std::vector<int> m_tops;
    mutable bool m_topsDirty = true;
    // The width every row was last measured at; -1 once a row is not.
    int m_measuredWidth = -1;
    // Every height measured so far, for the estimate of a new row.
    long long m_heightSum = 0;
    long long m_heightCount = 0;
    bool m_measureScheduled = false;
    std::unordered_map<std::string, std::size_t> m_index;
    std::unordered_map<std::string, Bound> m_bound;
    std::vector<QPointer<QWidget>> m_spare;
    std::vector<QPointer<QWidget>> m_watched;
    bool m_placing = false;
    std::unique_ptr<RowFocusKeeper> m_focusKeeper;
};

}  // namespace mivor::ui
