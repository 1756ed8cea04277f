/*
 * Runs one text selection across every SelectableText beneath a single child widget, in reading
 * order. Presses, drags, double clicks and select-all set an anchor and a focus edge, each a text
 * index and an offset. applySelection() turns them into per-text ranges, and refreshSelection()
 * joins the selected pieces and reports a change through the signal and the handler. The list of
 * texts is a snapshot taken at each press, double click or select-all, and edges index into it, so
 * collectTexts() must run before edgeAt(). Copy, select-all and the context menu act on the same
 * state, and losing focus clears it.
 */
#include "ui/common/selection_area.h"

#include "ui/common/guarded_start.h"
#include "ui/common/primary_clipboard.h"
#include "ui/common/selectable_text.h"
#include "ui/common/selection_node.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <utility>

namespace mivor::ui {
namespace {

QRectF rectIn(const QWidget* widget, const QWidget* ancestor) {
    // The widget's rectangle is mapped into the ancestor's coordinates; edges and double clicks
    // test against it.
    return {QPointF(widget->mapTo(ancestor, QPointF(0, 0))), QSizeF(widget->size())};
}

bool isCopyOrSelectAll(QKeyEvent* event) {
    return event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll);
}

}  // namespace

SelectionArea::SelectionArea(QWidget* child, QWidget* parent) : QWidget(parent), m_child(child) {
    // Focus is taken by hand on left and right presses only, so a middle
    // click (a paste) leaves the focused field alone.
    setFocusPolicy(Qt::NoFocus);
    // Zero margins and spacing let the child fill the area.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child != nullptr) {
        layout->addWidget(child);
    }
}

SelectionArea::~SelectionArea() = default;

SelectionArea* SelectionArea::enclosing(const QWidget* widget) {
    // The search starts at the parent, so an area never finds itself. The nearest enclosing area
    // wins, and a null widget gives null.
    for (QWidget* current = widget != nullptr ? widget->parentWidget() : nullptr; current != nullptr;
         current = current->parentWidget()) {
        if (auto* area = qobject_cast<SelectionArea*>(current)) {
            return area;
        }
    }
    return nullptr;
}

void SelectionArea::setSelectionChangedHandler(SelectionChangedHandler handler) {
    m_handler = std::move(handler);
}

std::optional<QString> SelectionArea::selectedContent() const {
    std::optional<QString> content;
    for (const SelectionNode* node : childSelectionNodes(this)) {
        if (auto piece = node->selectedContent()) {
            // Pieces are joined with no separator, in the order the nodes are listed. The result
            // stays absent when no node has a selection.
            content = content.value_or(QString()) + *piece;
        }
    }
    return content;
}

void SelectionArea::selectAll() {
    collectTexts();
    if (m_texts.empty()) {
        return;
    }
    const auto last = static_cast<int>(m_texts.size()) - 1;
    m_anchor = Edge{0, 0};
    // The selection runs from the start of the first text to the end of the last. A null last
    // entry ends at offset 0.
    m_focus = Edge{last, m_texts.back() ? m_texts.back()->selectionContentLength() : 0};
    m_dragging = false;
    applySelection();
}

void SelectionArea::clearSelection() {
    m_anchor.reset();
    m_focus.reset();
    m_dragging = false;
    // The old snapshot is cleared before it is dropped, so its texts lose their highlight.
    clearTexts();
    m_texts.clear();
    refreshSelection();
}

void SelectionArea::copySelection() {
    const auto content = selectedContent();
    if (content && !content->isEmpty()) {
        startGuarded(PrimaryClipboard::copyToAll(*content), "SelectionArea", "Copy failed");
    }
}

void SelectionArea::refreshSelection() {
    const std::optional<QString> selected = selectedContent();
    // An empty selection counts as none. Only a change from the last report is announced, so drag
    // steps that change nothing emit nothing.
    const std::optional<QString> content = selected && !selected->isEmpty() ? selected : std::nullopt;
    if (content == m_reported) {
        return;
    }
    m_reported = content;
    emit selectionChanged();
    if (m_handler) {
        callGuarded([&] { m_handler(content); }, "SelectionArea", "Selection handler failed");
    }
}

bool SelectionArea::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && isCopyOrSelectAll(static_cast<QKeyEvent*>(event))) {
        // While the area has the focus these keys are its own, not a shortcut's.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

// no key: text selection by the pointer; Ctrl+A selects all, Ctrl+C copies.
void SelectionArea::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (m_canRequestFocus) {
            setFocus(Qt::MouseFocusReason);
        }
        // A fresh snapshot is taken, and anchor and focus start equal, so a press clears the old
        // selection. Dragging starts only when some text gave an edge.
        collectTexts();
        m_anchor = edgeAt(event->position());
        m_focus = m_anchor;
        m_dragging = m_anchor.has_value();
        applySelection();
        event->accept();
        return;
    }
    if (event->button() == Qt::RightButton) {
        // A right press takes focus but keeps the selection, so the context menu can copy it.
        if (m_canRequestFocus) {
            setFocus(Qt::MouseFocusReason);
        }
        event->accept();
        return;
    }
    // Other buttons are ignored and pass to the parent; a middle click is one of them.
    event->ignore();
}

void SelectionArea::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    // A point that gives no edge keeps the previous focus.
    if (const auto edge = edgeAt(event->position())) {
        m_focus = edge;
        applySelection();
    }
    event->accept();
}

// no key: ends a selection by the pointer.
void SelectionArea::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        event->accept();
        return;
    }
    event->ignore();
}

// no key: selects the word under the pointer.
void SelectionArea::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    collectTexts();
    for (int i = 0; i < static_cast<int>(m_texts.size()); ++i) {
        SelectableText* text = m_texts[static_cast<std::size_t>(i)];
        // The first text containing the point takes the word; a point on no text changes nothing.
        // The press before the double click has already cleared the selection.
        if (text == nullptr || !rectIn(text, this).contains(event->position())) {
            continue;
        }
        const auto [start, end] = text->wordRangeAt(text->mapFrom(this, event->position()));
        m_anchor = Edge{i, start};
        m_focus = Edge{i, end};
        m_dragging = false;
        applySelection();
        break;
    }
    event->accept();
}

void SelectionArea::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SelectionArea::contextMenuEvent(QContextMenuEvent* event) {
    // Only one menu is open at a time. Each menu deletes itself on close.
    if (m_menu != nullptr) {
        m_menu->close();
    }
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("selectionAreaMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto content = selectedContent();
    QAction* copy = menu->addAction(tr("Copy"), this, &SelectionArea::copySelection);
    // Copy is disabled when nothing or only an empty string is selected.
    copy->setEnabled(content.has_value() && !content->isEmpty());
    menu->addAction(tr("Select all"), this, &SelectionArea::selectAll);
    m_menu = menu;
    menu->popup(event->globalPos());
    event->accept();
}

void SelectionArea::focusOutEvent(QFocusEvent* event) {
    // Focus lost to a popup (such as the context menu) or to another window keeps the selection.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason) {
        clearSelection();
    }
    QWidget::focusOutEvent(event);
}

void SelectionArea::collectTexts() {
    clearTexts();
    m_texts.clear();
    for (SelectableText* text : selectableTextsInOrder(this)) {
        m_texts.emplace_back(text);
    }
}

std::optional<SelectionArea::Edge> SelectionArea::edgeAt(QPointF areaPoint) const {
    // A text under the point takes the edge; otherwise the last text (in
    // reading order) that starts before the point, at the offset the point
    // gives it (its end when the point lies below it).
    std::optional<int> chosen;
    for (int i = 0; i < static_cast<int>(m_texts.size()); ++i) {
        const SelectableText* text = m_texts[static_cast<std::size_t>(i)];
        if (text == nullptr) {
            continue;
        }
        const QRectF rect = rectIn(text, this);
        if (rect.contains(areaPoint)) {
            chosen = i;
            break;
        }
        // The later text wins when the point is at or below its top and either below its bottom or
        // not left of it. Example: a point level with the second text but left of it skips that
        // text and takes the first one, at its end.
        if (areaPoint.y() >= rect.top() && (areaPoint.y() > rect.bottom() || areaPoint.x() >= rect.left())) {
            chosen = i;
        }
    }
    if (!chosen) {
        // A point before every text puts the edge at the start of the first non-null text. With no
        // such text there is no edge.
        for (int i = 0; i < static_cast<int>(m_texts.size()); ++i) {
            if (m_texts[static_cast<std::size_t>(i)] != nullptr) {
                return Edge{i, 0};
            }
        }
        return std::nullopt;
    }
    const SelectableText* text = m_texts[static_cast<std::size_t>(*chosen)];
    return Edge{*chosen, text->edgeOffsetAt(text->mapFrom(this, areaPoint))};
}

void SelectionArea::applySelection() {
    if (!m_anchor || !m_focus) {
        clearTexts();
        refreshSelection();
        return;
    }
    // The edges are ordered with Edge's own comparison. Example: anchor {2, 5} and focus {0, 3}
    // select text 0 from 3, all of text 1, and text 2 up to 5. Texts outside that span are
    // cleared.
    const Edge start = std::min(*m_anchor, *m_focus);
    const Edge end = std::max(*m_anchor, *m_focus);
    for (int i = 0; i < static_cast<int>(m_texts.size()); ++i) {
        SelectableText* text = m_texts[static_cast<std::size_t>(i)];
        if (text == nullptr) {
            continue;
        }
        if (i < start.text || i > end.text) {
            text->clearSelection();
            continue;
        }
        const int from = i == start.text ? start.offset : 0;
        const int to = i == end.text ? end.offset : text->selectionContentLength();
        text->setSelection(from, to);
    }
    refreshSelection();
}

void SelectionArea::clearTexts() {
    for (const auto& text : m_texts) {
        if (text != nullptr) {
            text->clearSelection();
        }
    }
    // Texts that joined since the last collection may hold a selection too.
    for (SelectableText* text : selectableTextsInOrder(this)) {
        text->clearSelection();
    }
}

}  // namespace mivor::ui
