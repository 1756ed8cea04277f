/*
 * Keeps keyboard focus working across a VirtualRowList whose row widgets come and go as it
 * scrolls. A row's Show records its key and links its controls into the Tab chain after the row
 * above. A row's Hide while it holds focus parks focus on the list, keeping the row key and the
 * focused control's index or the selection's text and ranges. A row shown again with that key gets
 * them back while the list still has focus. moveFocus and leaveList carry Tab steps between rows,
 * and a parked selection answers Ctrl+C.
 */
#include "ui/common/row_focus_keeper.h"

#include "ui/common/guarded_start.h"
#include "ui/common/primary_clipboard.h"
#include "ui/common/selectable_text.h"
#include "ui/common/selection_area.h"
#include "ui/common/selection_node.h"
#include "ui/common/virtual_row_list.h"

#include <QApplication>
#include <QChildEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>
#include <tuple>

namespace mivor::ui {
namespace {

bool takesTab(const QWidget& widget) {
    // Both Tab bits must be set, so a control that takes only click focus is not a Tab stop.
    return (widget.focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// The scroll areas whose pages hold the widget, innermost first.
std::vector<QScrollArea*> scrollAreasAround(const QWidget& widget) {
    std::vector<QScrollArea*> areas;
    for (QWidget* ancestor = widget.parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(ancestor);
        // An area counts only when its page widget holds this widget, not for its own frame or
        // scroll bars.
        if (area != nullptr && area->widget() != nullptr && area->widget()->isAncestorOf(&widget)) {
            areas.push_back(area);
        }
        // The walk stops at the window, so scroll areas of a parent window are left alone.
        if (ancestor->isWindow()) {
            break;
        }
    }
    return areas;
}

// What Qt's scroll area does for a Tab it moves itself; a move the list
// makes never reaches it.
void ensureShown(QWidget& widget) {
    for (QScrollArea* area : scrollAreasAround(widget)) {
        // Innermost first, so each outer area scrolls to where the inner one has put the widget.
        area->ensureWidgetVisible(&widget);
    }
}

// The selection area inside `row` that holds `widget` (or is it), if any.
SelectionArea* areaHolding(QWidget* widget, const QWidget& row) {
    for (QWidget* current = widget; current != nullptr && current != &row;
         current = current->parentWidget()) {
        // The walk stops below row, so an area around the whole list is never taken as the row's.
        if (auto* area = qobject_cast<SelectionArea*>(current)) {
            return area;
        }
    }
    return nullptr;
}

bool isCopy(QEvent* event) {
    // Only called for ShortcutOverride and KeyPress, which are both key events.
    return static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy);
}

}  // namespace

RowFocusKeeper::RowFocusKeeper(VirtualRowList& list) : m_list(list) {
    // Filtering the list also brings its ChildAdded events, through which each row widget gets
    // this filter too.
    m_list.installEventFilter(this);
}

std::optional<std::string> RowFocusKeeper::parkedRow() const {
    return m_parkedKey;
}

std::vector<QWidget*> RowFocusKeeper::controlsOf(const QWidget& row) {
    std::vector<QWidget*> controls;
    for (QWidget* child : row.findChildren<QWidget*>()) {
        // isVisibleTo(&row) keeps a control shown within its row even while the row itself is
        // hidden.
        if (takesTab(*child) && child->isEnabled() && child->isVisibleTo(&row)) {
            controls.push_back(child);
        }
    }
    // Reading order: by line (a 16-px band), then from the left.
    const auto place = [&row](const QWidget* widget) {
        // The line is taken at the control's vertical middle, so controls of different heights
        // share a band: middles at y = 20 and 30 both fall in band 1 and are then ordered by their
        // left edges.
        const QPoint at = widget->mapTo(&row, QPoint(0, widget->height() / 2));
        return std::make_tuple(at.y() / 16, widget->mapTo(&row, QPoint(0, 0)).x());
    };
    // stable_sort keeps findChildren's order for controls with the same band and left edge.
    std::stable_sort(controls.begin(), controls.end(),
                     [&place](const QWidget* a, const QWidget* b) { return place(a) < place(b); });
    return controls;
}

bool RowFocusKeeper::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_list) {
        switch (event->type()) {
            case QEvent::ChildAdded:
                if (QObject* child = static_cast<QChildEvent*>(event)->child();
                    child->isWidgetType()) {
                    child->installEventFilter(this);
                }
                break;
            case QEvent::ShortcutOverride:
                // ShortcutOverride comes first; accepting it stops an application shortcut and
                // sends Ctrl+C on as a KeyPress to the list.
                if (m_parkedText && isCopy(event)) {
                    // Ctrl+C is the parked selection's, not a shortcut's.
                    event->accept();
                    return true;
                }
                break;
            case QEvent::KeyPress:
                if (m_parkedText && isCopy(event)) {
                    // copyParked returns true, so the key press is consumed.
                    return copyParked();
                }
                break;
            case QEvent::FocusOut: {
                const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
                // Focus lost to a popup or to window deactivation keeps the park, and so does a
                // move the keeper makes itself while m_moving is set.
                if (!m_moving && reason != Qt::PopupFocusReason &&
                    reason != Qt::ActiveWindowFocusReason) {
                    dropParked();
                }
                break;
            }
            default:
                break;
        }
        return false;
    }
    auto* row = qobject_cast<QWidget*>(watched);
    // Only direct children of the list are rows; events of other widgets are let through.
    if (row == nullptr || row->parentWidget() != &m_list) {
        return false;
    }
    if (event->type() == QEvent::Show) {
        rowShown(*row);
    } else if (event->type() == QEvent::Hide && row->isHidden()) {
        // Hidden by the list itself (not with it): the widget leaves its
        // row. The Hide comes before Qt moves the focus out of it.
        rowHiding(*row);
    }
    return false;
}

void RowFocusKeeper::rowShown(QWidget& row) {
    // The widget is matched to its row by its top edge; one that rowAtY maps to no row, or to a
    // row shown by another widget, is skipped.
    const std::optional<std::size_t> index = m_list.rowAtY(row.geometry().top());
    if (!index || m_list.widgetFor(*index) != &row) {
        return;
    }
    const std::string& key = m_list.rowAt(*index).key;
    m_shownRows[&row] = key;
    chainInRowOrder(row, *index);
    // The row that was parked is back, so its focus or selection is restored.
    if (m_parkedKey == key) {
        restoreParked(row);
    }
}

void RowFocusKeeper::rowHiding(QWidget& row) {
    const auto shown = m_shownRows.find(&row);
    if (shown == m_shownRows.end()) {
        return;
    }
    // Copied, since the map entry is erased on the next line.
    const std::string key = shown->second;
    m_shownRows.erase(shown);
    QWidget* focused = QApplication::focusWidget();
    // Parks only when focus is inside this row and the row's key is still in the list; otherwise
    // Qt moves the focus as usual.
    if (focused == nullptr || !row.isAncestorOf(focused) || !m_list.indexOf(key)) {
        return;
    }
    // An earlier park is dropped first so its control index or ranges do not mix with this one.
    dropParked();
    m_parkedKey = key;
    if (SelectionArea* area = areaHolding(focused, row)) {
        // With no selected text the focus is still parked under the key alone, which moveFocus
        // uses to go on from this row.
        if (std::optional<QString> text = area->selectedContent(); text && !text->isEmpty()) {
            m_parkedText = std::move(text);
            for (const SelectableText* piece : selectableTextsInOrder(area)) {
                // One entry per piece in order, with (0, 0) for a piece that has no selection, so
                // restoreParked can compare the texts and set each range back.
                m_parkedRanges.push_back(
                    TextRange{piece->text(), piece->selectionRange().value_or(std::pair(0, 0))});
            }
        }
    } else {
        const std::vector<QWidget*> controls = controlsOf(row);
        const auto at = std::find(controls.begin(), controls.end(), focused);
        if (at != controls.end()) {
            // An index rather than the widget, matched later against the controls of whichever
            // widget shows the row again.
            m_parkedControl = static_cast<std::size_t>(at - controls.begin());
        }
    }
    // Parked before Qt looks for the next control, which would scroll the
    // page back to wherever that control happens to be.
    giveFocus(m_list, Qt::OtherFocusReason);
}

std::optional<std::size_t> RowFocusKeeper::rowOf(const QWidget& row) const {
    const auto shown = m_shownRows.find(&row);
    // Looked up through the key, so the answer follows the row's current index in the list.
    return shown == m_shownRows.end() ? std::nullopt : m_list.indexOf(shown->second);
}

QWidget* RowFocusKeeper::rowWidgetHolding(const QWidget* widget) const {
    for (const QWidget* current = widget; current != nullptr; current = current->parentWidget()) {
        if (current->parentWidget() == &m_list) {
            return const_cast<QWidget*>(current);
        }
    }
    return nullptr;
}

QWidget* RowFocusKeeper::revealRow(std::size_t index) {
    const QRect box = m_list.rowRect(index);
    const std::vector<QScrollArea*> areas = scrollAreasAround(m_list);
    if (!areas.empty()) {
        QScrollArea* area = areas.front();
        // The row's top-left in the page's coordinates, which ensureVisible takes.
        const QPoint top = m_list.mapTo(area->widget(), box.topLeft());
        // The bottom first, then the top: all of the row when it fits,
        // else its top.
        area->ensureVisible(top.x(), top.y() + std::max(0, box.height() - 1), 0, 0);
        area->ensureVisible(top.x(), top.y(), 0, 0);
    }
    m_list.placeWidgets();
    // Null when the row still has no widget after placing; focusInRow then gives up.
    return m_list.widgetFor(index);
}

void RowFocusKeeper::giveFocus(QWidget& widget, Qt::FocusReason reason) {
    // m_moving marks this move as the keeper's own, so the FocusOut it causes on the list keeps
    // the park.
    m_moving = true;
    widget.setFocus(reason);
    m_moving = false;
}

bool RowFocusKeeper::focusInRow(std::size_t index, bool next) {
    QWidget* row = revealRow(index);
    if (row == nullptr) {
        return false;
    }
    const std::vector<QWidget*> controls = controlsOf(*row);
    if (controls.empty()) {
        return false;
    }
    // Tab enters a row at its first control, Backtab at its last.
    QWidget* target = next ? controls.front() : controls.back();
    giveFocus(*target, next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    ensureShown(*target);
    return true;
}

bool RowFocusKeeper::focusRow(std::size_t index) {
    return index < m_list.rowCount() && focusInRow(index, true);
}

bool RowFocusKeeper::moveFocus(bool next) {
    QWidget* focused = QApplication::focusWidget();
    if (focused == nullptr) {
        return false;
    }
    if (focused == &m_list) {
        // Focus on the list with nothing parked is not a position this keeper steps from.
        if (!m_parkedKey) {
            return false;
        }
        const std::optional<std::size_t> parked = m_list.indexOf(*m_parkedKey);
        if (!parked) {
            dropParked();
            return false;
        }
        // Back into view, where the row takes its focus back; the step
        // goes on from there.
        revealRow(*parked);
        // If the row took its focus back while being revealed, the step goes on from that control;
        // otherwise the park is dropped and the step enters the parked row at its near end or
        // leaves the list.
        focused = QApplication::focusWidget();
        if (focused == &m_list) {
            dropParked();
            return focusInRow(*parked, next) || leaveList(next);
        }
    }
    QWidget* row = rowWidgetHolding(focused);
    const std::optional<std::size_t> index = row != nullptr ? rowOf(*row) : std::nullopt;
    if (!index) {
        return false;
    }
    const std::vector<QWidget*> controls = controlsOf(*row);
    const auto at = std::find(controls.begin(), controls.end(), focused);
    if (at != controls.end()) {
        const auto position = at - controls.begin();
        const auto step = position + (next ? 1 : -1);
        if (step >= 0 && step < static_cast<std::ptrdiff_t>(controls.size())) {
            QWidget* target = controls[static_cast<std::size_t>(step)];
            giveFocus(*target, next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            ensureShown(*target);
            return true;
        }
    } else if (next && !controls.empty()) {
        // From the card's text: its first control.
        giveFocus(*controls.front(), Qt::TabFocusReason);
        ensureShown(*controls.front());
        return true;
    }
    // A row without controls is passed over; a few at most in a real list.
    constexpr std::size_t kRowsTried = 64;
    const std::size_t count = m_list.rowCount();
    std::size_t current = *index;
    for (std::size_t tried = 0; tried < kRowsTried; ++tried) {
        // Stops at either end before stepping past it; at 0 an unsigned step back would wrap.
        if (next ? current + 1 >= count : current == 0) {
            break;
        }
        current = next ? current + 1 : current - 1;
        if (focusInRow(current, next)) {
            return true;
        }
    }
    return leaveList(next);
}

bool RowFocusKeeper::leaveList(bool next) {
    // The first control beyond the list in the window's chain; the rows'
    // controls are passed over wherever they stand in it.
    QWidget* current = &m_list;
    for (;;) {
        // The chain is a loop, so coming back to the list ends the walk with nothing found.
        current = next ? current->nextInFocusChain() : current->previousInFocusChain();
        if (current == nullptr || current == &m_list) {
            return false;
        }
        // Skips everything inside the list, including row controls chained in by chainInRowOrder,
        // and widgets of other windows.
        if (m_list.isAncestorOf(current) || current->window() != m_list.window()) {
            continue;
        }
        if (takesTab(*current) && current->isEnabled() && current->isVisible()) {
            giveFocus(*current, next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            ensureShown(*current);
            return true;
        }
    }
}

void RowFocusKeeper::chainInRowOrder(QWidget& row, std::size_t index) {
    const std::vector<QWidget*> controls = controlsOf(row);
    if (controls.empty()) {
        return;
    }
    // After the last control of the nearest shown row above, else after the
    // control that comes before the list.
    QWidget* anchor = nullptr;
    const QWidget* above = nullptr;
    std::size_t aboveIndex = 0;
    // m_shownRows is keyed by widget, so each entry's current row index is found through its key
    // to pick the nearest row above.
    for (const auto& [widget, key] : m_shownRows) {
        const std::optional<std::size_t> at = m_list.indexOf(key);
        if (at && *at < index && (above == nullptr || *at > aboveIndex)) {
            above = widget;
            aboveIndex = *at;
        }
    }
    if (above != nullptr) {
        const std::vector<QWidget*> theirs = controlsOf(*above);
        anchor = theirs.empty() ? nullptr : theirs.back();
    }
    if (anchor == nullptr) {
        // Walks back from the list to the nearest Tab stop outside it in the same window.
        for (QWidget* before = m_list.previousInFocusChain();
             before != nullptr && before != &m_list; before = before->previousInFocusChain()) {
            if (!m_list.isAncestorOf(before) && before->window() == m_list.window() &&
                takesTab(*before)) {
                anchor = before;
                break;
            }
        }
    }
    // With no anchor, the row's controls keep the chain order Qt gave them.
    if (anchor == nullptr) {
        return;
    }
    for (QWidget* control : controls) {
        // setTabOrder(a, b) puts b right after a, so the controls follow the anchor in reading
        // order.
        QWidget::setTabOrder(anchor, control);
        anchor = control;
    }
}

void RowFocusKeeper::restoreParked(QWidget& row) {
    // Focus that has left the list since parking is not pulled back; the park is dropped.
    if (QApplication::focusWidget() != &m_list) {
        dropParked();
        return;
    }
    if (!m_parkedRanges.empty()) {
        SelectionArea* area = row.findChild<SelectionArea*>();
        const std::vector<SelectableText*> pieces =
            area != nullptr ? selectableTextsInOrder(area) : std::vector<SelectableText*>{};
        // The selection comes back only when the row has as many pieces with the same texts; a row
        // whose content changed gets none restored.
        const bool same = pieces.size() == m_parkedRanges.size() &&
                          std::equal(pieces.begin(), pieces.end(), m_parkedRanges.begin(),
                                     [](const SelectableText* piece, const TextRange& kept) {
                                         return piece->text() == kept.text;
                                     });
        if (same) {
            giveFocus(*area, Qt::OtherFocusReason);
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                pieces[i]->setSelection(m_parkedRanges[i].range.first,
                                        m_parkedRanges[i].range.second);
            }
            area->refreshSelection();
        }
    } else if (m_parkedControl) {
        const std::vector<QWidget*> controls = controlsOf(row);
        // A row that now has fewer controls gets no focus for the kept index.
        if (*m_parkedControl < controls.size()) {
            giveFocus(*controls[*m_parkedControl], Qt::OtherFocusReason);
        }
    }
    // The park is spent whether or not anything was restored.
    dropParked();
}

void RowFocusKeeper::dropParked() {
    m_parkedKey.reset();
    m_parkedControl.reset();
    m_parkedText.reset();
    m_parkedRanges.clear();
}

bool RowFocusKeeper::copyParked() {
    if (m_parkedText) {
        startGuarded(PrimaryClipboard::copyToAll(*m_parkedText), "RowFocusKeeper", "Copy failed");
    }
    // True even without text, so the key press is consumed either way.
    return true;
}

}  // namespace mivor::ui
