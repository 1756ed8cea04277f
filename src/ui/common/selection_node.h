#pragma once

// The parts of a cross-widget text selection. A selection area (see
// selection_area.h) owns one selection over every selectable text below it;
// the texts and the containers between them form a tree of SelectionNodes,
// found by walking the widget tree, so nothing needs registering.
//
// Offsets are UTF-16 code units of a node's content. Interface thread only.

#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

class QWidget;

namespace mivor::ui {

class SelectableText;

class SelectionNode {
public:
    virtual ~SelectionNode() = default;

    // The widget this node is (nodes are widgets).
    virtual QWidget* selectionWidget() = 0;
    virtual const QWidget* selectionWidget() const = 0;

    // The length of everything the node could select.
    virtual int selectionContentLength() const = 0;

    // The larger offset of the node's selection in its content; absent while
    // nothing of the node is selected.
    virtual std::optional<int> selectionReach() const = 0;

    // The selected text; absent while nothing is selected.
    virtual std::optional<QString> selectedContent() const = 0;

    // The node's box in its widget's coordinates; absent when it has none
    // (nothing laid out).
    virtual std::optional<QRectF> selectionBounds() const = 0;
};

// The selection nodes directly below `container`: the nearest nodes among its
// descendant widgets that are shown (relative to the container), in widget
// order. Selection areas below it are separate selections and are left out.
std::vector<SelectionNode*> childSelectionNodes(const QWidget* container);

// The same nodes in screen order: grouped into visual lines as the newline
// join groups its pieces (selection_join.h), lines top to bottom, each line
// left to right. Nodes without a box come last, in widget order.
std::vector<SelectionNode*> childSelectionNodesInScreenOrder(const QWidget* container);

// Every selectable text below `container` in reading order: containers are
// walked depth first, each one's children taken in screen order.
std::vector<SelectableText*> selectableTextsInOrder(const QWidget* container);

}  // namespace mivor::ui
