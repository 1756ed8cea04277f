/*
 * Finds selection nodes by walking the widget tree. The walk stops descending at the first node on
 * each branch, those nodes are then ordered by their widgets' boxes, and the reading-order walk
 * recurses through every non-text node to flatten all texts below a container into one list.
 */
#include "ui/common/selection_node.h"

#include "ui/common/selectable_text.h"
#include "ui/common/selection_area.h"
#include "ui/common/selection_join.h"

#include <QWidget>

namespace mivor::ui {
namespace {

void collectNodes(const QWidget* container, const QWidget* widget, std::vector<SelectionNode*>& out) {
    for (QObject* object : widget->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        // Windows, widgets hidden relative to the container and nested selection areas are skipped
        // together with their whole subtrees.
        if (child == nullptr || child->isWindow() || !child->isVisibleTo(container) ||
            qobject_cast<SelectionArea*>(child) != nullptr) {
            continue;
        }
        // A node ends the walk down this branch; anything below it is reached only through that
        // node's own walk.
        if (auto* node = dynamic_cast<SelectionNode*>(child)) {
            out.push_back(node);
        } else {
            collectNodes(container, child, out);
        }
    }
}

void collectTexts(const QWidget* container, std::vector<SelectableText*>& out) {
    for (SelectionNode* node : childSelectionNodesInScreenOrder(container)) {
        if (auto* text = dynamic_cast<SelectableText*>(node)) {
            out.push_back(text);
        } else {
            collectTexts(node->selectionWidget(), out);
        }
    }
}

}  // namespace

std::vector<SelectionNode*> childSelectionNodes(const QWidget* container) {
    std::vector<SelectionNode*> nodes;
    collectNodes(container, container, nodes);
    return nodes;
}

std::vector<SelectionNode*> childSelectionNodesInScreenOrder(const QWidget* container) {
    std::vector<SelectionNode*> placed;
    std::vector<SelectionNode*> unplaced;
    std::vector<QRectF> rects;
    for (SelectionNode* node : childSelectionNodes(container)) {
        // Order by the widget's box: a text's own box may be empty.
        const QWidget* widget = node->selectionWidget();
        // Only a widget with both sides zero or less is left unplaced; a zero-width widget with a
        // positive height is still ordered.
        if (widget->width() <= 0 && widget->height() <= 0) {
            unplaced.push_back(node);
            continue;
        }
        placed.push_back(node);
        // The box is mapped into container coordinates, so widgets at different depths compare on
        // one plane.
        rects.emplace_back(QPointF(widget->mapTo(container, QPointF(0, 0))), QSizeF(widget->size()));
    }
    std::vector<SelectionNode*> ordered;
    ordered.reserve(placed.size() + unplaced.size());
    for (const auto& line : visualLines(rects)) {
        for (std::size_t index : line) {
            ordered.push_back(placed[index]);
        }
    }
    // Boxless nodes trail in the order they were found.
    ordered.insert(ordered.end(), unplaced.begin(), unplaced.end());
    return ordered;
}

std::vector<SelectableText*> selectableTextsInOrder(const QWidget* container) {
    std::vector<SelectableText*> texts;
    collectTexts(container, texts);
    return texts;
}

}  // namespace mivor::ui
