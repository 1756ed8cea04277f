#pragma once

// Drag selection for list screens: dragging along the strip at the list's
// left edge paints the anchor card's state (selected or not) over every card
// between the anchor and the pointer; a tap on the strip toggles the card
// beside it. Each move re-applies the range to the selection as it was when
// the drag began, so cards left behind on the way back return to their state.
// Interface thread.

#include "ui/common/drag_select_strip.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace mivor::ui {

// T is the item type (phrase uuids, answers); Compare orders the selection.
// The host implements the dragSelect* members below; the selection is read
// and replaced through a getter and a setter.
template <typename T, typename Compare = std::less<T>>
class DragSelectMixin {
public:
    using Selection = std::set<T, Compare>;

    virtual ~DragSelectMixin() = default;

    // The strip, a child of parent (the widget the list fills), kept at its
    // left edge over its whole height and owned by it.
    DragSelectStrip* buildDragSelectOverlay(QWidget* parent) {
        DragSelectStrip::Handlers handlers;
        handlers.pointerDown = [this](QPointF global) { onDragPointerDown(global); };
        handlers.dragStart = [this](QPointF global) { onDragStart(global); };
        handlers.dragUpdate = [this](QPointF global) { onDragUpdate(global); };
        handlers.dragEnd = [this] { onDragEnd(); };
        handlers.tapUp = [this](QPointF global) { onOverlayTapUp(global); };
        return new DragSelectStrip(std::move(handlers), parent);
    }

    // The gesture steps, global positions. A press is remembered so that the
    // anchor is the card where the press began, not where the drag was seen.
    void onDragPointerDown(QPointF global) { m_pressPosition = global; }

    void onDragStart(QPointF global) {
        const double y = m_pressPosition ? m_pressPosition->y() : global.y();
        const int index = dragCardIndexAtY(y);
        if (index < 0) {
            return;  // began beside no card: the whole drag is inert
        }
        m_anchorIndex = index;
        m_select = dragSelectIsSelected(index);
        m_snapshot = dragSelectSelection();
        dragApplyRange(index);
    }

    void onDragUpdate(QPointF global) {
        if (!m_anchorIndex) {
            return;
        }
        const int index = dragCardIndexAtY(global.y());
        if (index >= 0) {
            dragApplyRange(index);
        }
    }

    void onDragEnd() {
        m_anchorIndex.reset();
        m_select = false;
        m_snapshot.clear();
    }

    void onOverlayTapUp(QPointF global) {
        const int index = dragCardIndexAtY(global.y());
        if (index >= 0) {
            dragSelectToggleItem(dragSelectItemAt(index));
        }
    }

    bool isDragSelecting() const { return m_anchorIndex.has_value(); }

protected:
    virtual int dragSelectItemCount() const = 0;
    virtual T dragSelectItemAt(int index) const = 0;
    virtual bool dragSelectIsSelected(int index) const = 0;
    // Flips item in the selection and refreshes the host.
    virtual void dragSelectToggleItem(const T& item) = 0;
    // The card widgets, one per item in item order; null or hidden ones are
    // skipped.
    virtual std::vector<QPointer<QWidget>> dragSelectCardKeys() const = 0;
    virtual Selection dragSelectSelection() const = 0;
    // Replaces the selection and refreshes the host.
    virtual void setDragSelectSelection(Selection selection) = 0;

    // The index of the card whose height band holds the global y, or -1
    // (gaps, beyond the last card). Only heights count. By default the
    // card widgets are measured; a list whose rows are data answers from
    // their boxes instead.
    virtual int dragCardIndexAtY(double y) const {
        const std::vector<QPointer<QWidget>> cards = dragSelectCardKeys();
        for (std::size_t i = 0; i < cards.size(); ++i) {
            const QWidget* card = cards[i].data();
            if (card == nullptr || !card->isVisible()) {
                continue;
            }
            const double top = card->mapToGlobal(QPointF(0, 0)).y();
            if (top <= y && y < top + card->height()) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

private:
    void dragApplyRange(int current) {
        Selection selection = m_snapshot;
        const int count = dragSelectItemCount();
        const int last = std::min(std::max(*m_anchorIndex, current), count - 1);
        for (int i = std::min(*m_anchorIndex, current); i <= last; ++i) {
            if (m_select) {
                selection.insert(dragSelectItemAt(i));
            } else {
                selection.erase(dragSelectItemAt(i));
            }
        }
        setDragSelectSelection(std::move(selection));
    }

    std::optional<QPointF> m_pressPosition;
    std::optional<int> m_anchorIndex;
    bool m_select = false;
    Selection m_snapshot;
};

}  // namespace mivor::ui
