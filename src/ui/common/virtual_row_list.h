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
// its height and its widget across setRows(), so appending a page measures
// and binds only the new rows. Interface thread only.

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
    std::size_t rowCount() const { return m_rows.size(); }
    const Row& rowAt(std::size_t index) const { return m_rows[index].row; }
    std::optional<std::size_t> indexOf(const std::string& key) const;

    // The row's box in the list's coordinates, measured at the list's width.
    QRect rowRect(std::size_t index) const;
    // The row whose box holds the list's y; none in the spacing or beyond
    // the rows.
    std::optional<std::size_t> rowAtY(int y) const;
    // The height of every row together, with the spacing between them.
    int contentHeight() const;

    // The widget that shows the row now; null while the row is out of the
    // band of widgets (or the list is hidden).
    QWidget* widgetFor(std::size_t index) const;
    QWidget* widgetFor(const std::string& key) const;
    // Every row widget the list holds, bound or waiting for a row.
    std::size_t widgetCount() const { return m_bound.size() + m_spare.size(); }

    // Binds and places the widgets for what is in sight now. The list calls
    // it itself when it or an ancestor moves or resizes, and after setRows.
    void placeWidgets();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Keeps the keyboard focus and a card's text selection with the rows
    // as their widgets are handed on (row_focus_keeper.h).
    const RowFocusKeeper& focusKeeper() const { return *m_focusKeeper; }

protected:
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Entry {
        Row row;
        int width = -1;
        int height = 0;
    };
    struct Bound {
        QPointer<QWidget> widget;
        std::uint64_t revision = 0;
    };

    void measureAll() const;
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
    mutable int m_measuredWidth = -1;
    std::unordered_map<std::string, std::size_t> m_index;
    std::unordered_map<std::string, Bound> m_bound;
    std::vector<QPointer<QWidget>> m_spare;
    std::vector<QPointer<QWidget>> m_watched;
    bool m_placing = false;
    std::unique_ptr<RowFocusKeeper> m_focusKeeper;
};

}  // namespace mivor::ui
