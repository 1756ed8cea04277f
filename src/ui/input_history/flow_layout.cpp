/*
 * Places the layout's visible items left to right at their size hints and starts a new line when
 * the next item would pass the right edge. heightForWidth runs the same pass without moving
 * anything, so the height it reports matches what setGeometry then lays out.
 */
#include "ui/input_history/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace mivor::ui {

FlowLayout::FlowLayout(QWidget* parent, int lineSpacing, int itemSpacing)
    : QLayout(parent), m_lineSpacing(lineSpacing), m_itemSpacing(itemSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    // takeAt returns null once the list is empty, which ends the loop, and each item taken is
    // deleted.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
}

int FlowLayout::count() const {
    return static_cast<int>(m_items.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const {
    return {};
}

bool FlowLayout::hasHeightForWidth() const {
    return true;
}

int FlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const {
    // Wrapping can put one item on each line, so the least size is that of the largest item's
    // minimum rather than their sum.
    QSize size;
    for (const QLayoutItem* item : m_items) {
        size = size.expandedTo(item->minimumSize());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const {
    // One line of everything: the width the items would like.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        if (width > 0) {
            width += m_itemSpacing;
        }
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    bool lineEmpty = true;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        QSize hint = item->sizeHint();
        // An item wider than the area is narrowed to it, and the floor of 1 still gives items a
        // width when asked for width 0.
        hint.setWidth(std::min(hint.width(), std::max(area.width(), 1)));
        const int spacing = lineEmpty ? 0 : m_itemSpacing;
        // The first item on a line never wraps, so every item is placed. With width 100 and
        // spacing 4, items of 60 then 50 give 60 + 4 + 50 = 114 > 100, so the second starts the
        // next line.
        if (!lineEmpty && x + spacing + hint.width() > area.x() + area.width()) {
            y += lineHeight + m_lineSpacing;
            x = area.x();
            lineHeight = 0;
            lineEmpty = true;
        }
        x += lineEmpty ? 0 : m_itemSpacing;
        if (apply) {
            item->setGeometry(QRect(QPoint(x, y), hint));
        }
        x += hint.width();
        lineHeight = std::max(lineHeight, hint.height());
        lineEmpty = false;
    }
    const QMargins margins = contentsMargins();
    // Measured from the rectangle's top, so both margins are counted, and a layout with no visible
    // items gives just the two margins.
    return y + lineHeight - rect.y() + margins.bottom();
}

}  // namespace mivor::ui
