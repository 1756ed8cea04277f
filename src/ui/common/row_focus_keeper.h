#pragma once

// Keeps the keyboard with the rows of a VirtualRowList rather than with its
// widgets, which the list hands from row to row as it scrolls:
// - Tab and Shift+Tab walk the controls of the rows in list order, scrolling
//   each row into view before its control takes the focus, whichever widget
//   shows it; past the first or last row they leave the list.
// - The rows' controls stand in the window's focus chain in row order, so a
//   Tab from above the list enters it at the first row in sight.
// - A row that leaves the band of widgets while it holds the focus parks the
//   focus on the list, with the text selection of its card (when it had
//   one): Ctrl+C still copies that text, and once the row is in sight again
//   its card shows the selection and takes the focus back. The focus going
//   elsewhere drops what was parked, as a card's own selection would go.
// Interface thread only.

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QWidget;

namespace mivor::ui {

class SelectionArea;
class VirtualRowList;

class RowFocusKeeper final : public QObject {
    Q_OBJECT

public:
    explicit RowFocusKeeper(VirtualRowList& list);

    // The list's focusNextPrevChild: moves the focus to the next or previous
    // control in row order; false when the focus is not the rows' to move.
    bool moveFocus(bool next);

    // Gives the focus to the first control of the row at `index`, brought
    // into view; false when the row has none.
    bool focusRow(std::size_t index);

    // The row whose card kept the focus while out of sight, if any.
    std::optional<std::string> parkedRow() const;
    // The text parked with it; absent when none was selected.
    const std::optional<QString>& parkedText() const { return m_parkedText; }

    // The tab-focusable controls of a row widget, in reading order.
    static std::vector<QWidget*> controlsOf(const QWidget& row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TextRange {
        QString text;
        std::pair<int, int> range;
    };

    void rowShown(QWidget& row);
    void rowHiding(QWidget& row);
    // The row the widget shows now; none for a widget not bound to a row.
    std::optional<std::size_t> rowOf(const QWidget& row) const;
    // The list's child that holds `widget` (a row widget), or null.
    QWidget* rowWidgetHolding(const QWidget* widget) const;
    // Brings the row into view and returns its widget, or null.
    QWidget* revealRow(std::size_t index);
    bool focusInRow(std::size_t index, bool next);
    bool leaveList(bool next);
    void giveFocus(QWidget& widget, Qt::FocusReason reason);
    void chainInRowOrder(QWidget& row, std::size_t index);
    void restoreParked(QWidget& row);
    void dropParked();
    bool copyParked();

    VirtualRowList& m_list;
    // The key of the row each shown widget shows.
    std::unordered_map<const QWidget*, std::string> m_shownRows;
    std::optional<std::string> m_parkedKey;
    // Which of the row's controls had the focus; none: its selection area.
    std::optional<std::size_t> m_parkedControl;
    std::optional<QString> m_parkedText;
    std::vector<TextRange> m_parkedRanges;
    // Set while the keeper itself moves the focus.
    bool m_moving = false;
};

}  // namespace mivor::ui
