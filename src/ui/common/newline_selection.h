#pragma once

// Containers that join the selected pieces of the texts below them by their
// places on the screen (selection_join.h) instead of gluing them together:
// line feeds between visual lines, single spaces between the pieces of one
// line. Interface thread only.

#include "ui/common/selection_node.h"

#include <QWidget>

namespace mivor::ui {

// A widget holding one child that is one selection node for the containers
// above it: its content is the geometry join of the nodes below it, its box
// its own rectangle.
class GeometrySelectionContainer : public QWidget, public SelectionNode {
    Q_OBJECT

public:
    bool isInline() const { return m_inline; }
    bool hasTrailingNewline() const { return m_trailingNewline; }

    QWidget* child() const { return m_child; }

    // SelectionNode. The content length is the sum of the children's, taken
    // in screen order; so is the reach (the offsets of the children before
    // the last selected one, plus its own reach).
    QWidget* selectionWidget() override { return this; }
    const QWidget* selectionWidget() const override { return this; }
    int selectionContentLength() const override;
    std::optional<int> selectionReach() const override;
    std::optional<QString> selectedContent() const override;
    std::optional<QRectF> selectionBounds() const override;

protected:
    // child (may be null) is reparented into this widget and fills it.
    GeometrySelectionContainer(QWidget* child, bool inlineJoin, bool trailingNewline, QWidget* parent);

    void setInlineJoin(bool inlineJoin) { m_inline = inlineJoin; }

private:
    QWidget* m_child;
    bool m_inline;
    const bool m_trailingNewline;
};

// The container a selection area puts around its child: inline and trailing
// newline off.
class NewlineSelectionContainer : public GeometrySelectionContainer {
    Q_OBJECT

public:
    explicit NewlineSelectionContainer(QWidget* child, QWidget* parent = nullptr);
};

// A block of a list or card whose pieces join as one unit. `trailingNewline`
// is fixed when the block is made; `inlineJoin` (pieces glued without
// separators) may change later.
class NewlineSelectionBlock : public GeometrySelectionContainer {
    Q_OBJECT

public:
    NewlineSelectionBlock(QWidget* child, bool inlineJoin, bool trailingNewline,
                          QWidget* parent = nullptr);

    void setInline(bool inlineJoin) { setInlineJoin(inlineJoin); }
};

}  // namespace mivor::ui
