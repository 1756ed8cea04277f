#pragma once

// The state and arithmetic of the application-wide pinch zoom, without
// widgets: which pointers are down, the pinch under way, the scale (1 to 3)
// and the offset of the magnified content. The content is drawn through
// translate(offset) then scale(scale) about the top-left corner, so a
// content point p appears at offset + scale * p. Positions are in the
// coordinates of the whole zoomed area (outside the transform). Any thread,
// one at a time.

#include <QPointF>
#include <QSizeF>

#include <optional>
#include <utility>
#include <vector>

namespace mivor::ui {

class PinchZoomModel {
public:
    static constexpr double kMinScale = 1.0;
    static constexpr double kMaxScale = 3.0;
    // A drag pans only above this scale.
    static constexpr double kPanThreshold = 1.01;
    // A pinch ending at or below this scale snaps back to 1.
    static constexpr double kSnapBackScale = 1.02;

    // The size of the zoomed area (the largest it is given).
    void setViewport(QSizeF size) { m_viewport = size; }
    QSizeF viewport() const noexcept { return m_viewport; }

    double scale() const noexcept { return m_scale; }
    QPointF offset() const noexcept { return m_offset; }
    bool pinching() const noexcept { return m_pinch.has_value(); }
    const std::optional<QPointF>& panAnchor() const noexcept { return m_panAnchor; }
    // The pointers down, in the order they went down.
    const std::vector<std::pair<int, QPointF>>& pointers() const noexcept { return m_pointers; }

    // The content point shown at `position`.
    QPointF toContent(QPointF position) const { return (position - m_offset) / m_scale; }
    // `offset` kept so that the content at `scale` covers the whole viewport:
    // (0, 0) at a scale of 1 or less.
    QPointF clampOffset(QPointF offset, double scale) const;

    // Each returns true when the scale or the offset changed (redraw).
    bool press(int pointer, QPointF position);
    // A pointer that is not down is ignored.
    bool move(int pointer, QPointF position);
    bool release(int pointer);
    bool cancel(int pointer);
    // Back to scale 1 and offset (0, 0), no pinch, no anchor; false (and
    // nothing changes) when the scale is 1 and the offset (0, 0) already.
    bool reset();

private:
    struct Pinch {
        int first = 0;
        int second = 0;
        double startDistance = 0;
        double startScale = 1;
        QPointF startFocal;
        QPointF startOffset;
    };

    std::optional<QPointF> positionOf(int pointer) const;
    bool lift(int pointer, bool cancelled);

    QSizeF m_viewport;
    double m_scale = 1.0;
    QPointF m_offset;
    std::vector<std::pair<int, QPointF>> m_pointers;
    std::optional<Pinch> m_pinch;
    std::optional<QPointF> m_panAnchor;
};

}  // namespace mivor::ui
