/*
 * Implements the geometry-joined selection containers. The base lays its one child out edge to
 * edge and answers the SelectionNode queries by walking the selection nodes below it:
 * childSelectionNodes for length and content, and the screen-order walk for reach. Selected
 * content collects each child's non-empty text with its box mapped into this widget's coordinates
 * and passes the pieces to joinSelectionPieces. It then hands the joined text to
 * withTrailingNewline, together with the flag and the reach and length computed here. The two
 * subclasses only fix the constructor's flags.
 */
#include "ui/common/newline_selection.h"

#include "ui/common/selection_join.h"

#include <QVBoxLayout>

#include <vector>

namespace mivor::ui {

GeometrySelectionContainer::GeometrySelectionContainer(QWidget* child, bool inlineJoin,
                                                       bool trailingNewline, QWidget* parent)
    : QWidget(parent), m_child(child), m_inline(inlineJoin), m_trailingNewline(trailingNewline) {
    auto* layout = new QVBoxLayout(this);
    // With zero margins and spacing the child covers this widget exactly, so the rectangle
    // selectionBounds reports is also the child's.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child != nullptr) {
        layout->addWidget(child);
    }
}

int GeometrySelectionContainer::selectionContentLength() const {
    int length = 0;
    for (const SelectionNode* node : childSelectionNodes(this)) {
        length += node->selectionContentLength();
    }
    return length;
}

std::optional<int> GeometrySelectionContainer::selectionReach() const {
    // Each child's reach is offset by the lengths of the children before it in screen order, and a
    // later selected child overwrites an earlier one. Example: with lengths 5 and 7 and a reach of
    // 3 in the second child, the result is 5 + 3 = 8. With no child selected, the result stays
    // nullopt.
    std::optional<int> reach;
    int before = 0;
    for (const SelectionNode* node : childSelectionNodesInScreenOrder(this)) {
        if (const auto own = node->selectionReach()) {
            reach = before + *own;
        }
        before += node->selectionContentLength();
    }
    return reach;
}

std::optional<QString> GeometrySelectionContainer::selectedContent() const {
    std::vector<SelectionPiece> pieces;
    for (const SelectionNode* node : childSelectionNodes(this)) {
        const auto content = node->selectedContent();
        // A child with nothing selected, with empty selected text, or with no box adds no piece to
        // the join.
        if (!content || content->isEmpty()) {
            continue;
        }
        const auto bounds = node->selectionBounds();
        if (!bounds) {
            continue;
        }
        const QWidget* widget = node->selectionWidget();
        // A child's bounds are in its own widget's coordinates. Mapping its origin into this
        // widget puts every piece in one frame, so the join can compare where the pieces sit.
        const QPointF offset = widget->mapTo(this, QPointF(0, 0));
        pieces.push_back({bounds->translated(offset), *content});
    }
    auto joined = joinSelectionPieces(pieces, m_inline);
    // When the join yields no text, this container reports no selection.
    if (!joined) {
        return std::nullopt;
    }
    return withTrailingNewline(*std::move(joined), m_trailingNewline, selectionReach(),
                               selectionContentLength());
}

std::optional<QRectF> GeometrySelectionContainer::selectionBounds() const {
    // A widget with no width or no height has no box, so it reports none rather than an empty
    // rectangle.
    if (width() <= 0 || height() <= 0) {
        return std::nullopt;
    }
    return QRectF(rect());
}

NewlineSelectionContainer::NewlineSelectionContainer(QWidget* child, QWidget* parent)
    : GeometrySelectionContainer(child, false, false, parent) {}

NewlineSelectionBlock::NewlineSelectionBlock(QWidget* child, bool inlineJoin, bool trailingNewline,
                                             QWidget* parent)
    : GeometrySelectionContainer(child, inlineJoin, trailingNewline, parent) {}

}  // namespace mivor::ui
