/*
 * Turns pointer presses, moves and lifts into a scale and an offset. press records each pointer
 * and, at the second one, captures a Pinch snapshot of the start distance, scale, offset and
 * midpoint. move then either pans from the single pointer's last position or rescales from that
 * snapshot. lift ends the pinch, hands panning to a pointer still down and snaps back through
 * reset. Each offset that pans or pinches compute goes through clampOffset, so the content keeps
 * covering the viewport.
 */
#include "ui/foundation/pinch_zoom_model.h"

#include <algorithm>
#include <cmath>

namespace mivor::ui {
namespace {

double distance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

QPointF midpoint(QPointF a, QPointF b) {
    return (a + b) / 2.0;
}

}  // namespace

// At scale 2 on a viewport 400 wide, the x offset may run from 400 * (1 - 2) = -400 to 0, so the
// content's right edge never comes inside the viewport.
QPointF PinchZoomModel::clampOffset(QPointF offset, double scale) const {
    if (scale <= 1.0) {
        return {0, 0};
    }
    return {std::clamp(offset.x(), m_viewport.width() * (1 - scale), 0.0),
            std::clamp(offset.y(), m_viewport.height() * (1 - scale), 0.0)};
}

std::optional<QPointF> PinchZoomModel::positionOf(int pointer) const {
    for (const auto& [id, position] : m_pointers) {
        if (id == pointer) {
            return position;
        }
    }
    return std::nullopt;
}

// A press of an id already down only moves it. A third pointer neither starts a pinch nor becomes
// an anchor. Every path returns false, as a press alone changes neither scale nor offset.
bool PinchZoomModel::press(int pointer, QPointF position) {
    const auto known = std::find_if(m_pointers.begin(), m_pointers.end(),
                                    [pointer](const auto& entry) { return entry.first == pointer; });
    if (known != m_pointers.end()) {
        known->second = position;
    } else {
        m_pointers.emplace_back(pointer, position);
    }
    if (m_pointers.size() == 2 && !m_pinch) {
        Pinch pinch;
        pinch.first = m_pointers[0].first;
        pinch.second = m_pointers[1].first;
        pinch.startDistance = distance(m_pointers[0].second, m_pointers[1].second);
        pinch.startScale = m_scale;
        pinch.startOffset = m_offset;
        pinch.startFocal = midpoint(m_pointers[0].second, m_pointers[1].second);
        m_pinch = pinch;
        // The pinch takes over from panning. Clearing the anchor means a pointer left alone later
        // pans from its own position, not from a stale one.
        m_panAnchor.reset();
    } else if (m_pointers.size() == 1) {
        m_panAnchor = position;
    }
    return false;
}

bool PinchZoomModel::move(int pointer, QPointF position) {
    const auto known = std::find_if(m_pointers.begin(), m_pointers.end(),
                                    [pointer](const auto& entry) { return entry.first == pointer; });
    if (known == m_pointers.end()) {
        return false;
    }
    known->second = position;

    // Without a pinch only a lone pointer pans. Below the threshold the anchor still follows the
    // pointer, so it stays current.
    if (!m_pinch) {
        if (m_pointers.size() != 1) {
            return false;
        }
        if (m_scale > kPanThreshold && m_panAnchor) {
            const QPointF before = m_offset;
            // The offset moves by the pointer's step since the anchor: a drag of (10, -5) adds
            // (10, -5) before clamping.
            m_offset = clampOffset(m_offset + (position - *m_panAnchor), m_scale);
            m_panAnchor = position;
            return m_offset != before;
        }
        m_panAnchor = position;
        return false;
    }

    const std::optional<QPointF> first = positionOf(m_pinch->first);
    const std::optional<QPointF> second = positionOf(m_pinch->second);
    if (!first || !second) {
        return false;
    }
    const double now = distance(*first, *second);
    // Two pointers that went down on one spot give no ratio to scale by.
    if (now <= 0 || m_pinch->startDistance <= 0) {
        return false;
    }
    // A pinch started at scale 1 with fingers 100 apart gives 2.5 at 250 apart. At 400 apart it
    // would give 4, which is clamped to 3.
    const double scale = std::clamp(m_pinch->startScale * now / m_pinch->startDistance, kMinScale, kMaxScale);
    // With startFocal (100, 100), startOffset (0, 0) and a scale going from 1 to 2 under a still
    // midpoint, the offset is (100, 100) - (200, 200) = (-100, -100), and content point 100 shows
    // at -100 + 2 * 100 = 100.
    const QPointF focal = midpoint(*first, *second);
    // The content point under the fingers at the start stays under their
    // midpoint.
    const QPointF offset = focal - (m_pinch->startFocal - m_pinch->startOffset) * (scale / m_pinch->startScale);
    const double scaleBefore = m_scale;
    const QPointF offsetBefore = m_offset;
    m_scale = scale;
    m_offset = clampOffset(offset, scale);
    return m_scale != scaleBefore || m_offset != offsetBefore;
}

bool PinchZoomModel::release(int pointer) {
    return lift(pointer, false);
}

bool PinchZoomModel::cancel(int pointer) {
    return lift(pointer, true);
}

// Only a lift of one of the pinch's own two pointers ends it. A release leaving one pointer down
// lets that pointer go on panning from where it is, while a cancel leaves no anchor. A pinch
// ending at 1.015 returns to scale 1 through reset, which reports the change.
bool PinchZoomModel::lift(int pointer, bool cancelled) {
    const auto known = std::find_if(m_pointers.begin(), m_pointers.end(),
                                    [pointer](const auto& entry) { return entry.first == pointer; });
    if (known == m_pointers.end()) {
        return false;
    }
    m_pointers.erase(known);
    if (m_pinch && (m_pinch->first == pointer || m_pinch->second == pointer)) {
        m_pinch.reset();
        if (!cancelled && m_pointers.size() == 1) {
            m_panAnchor = m_pointers.front().second;
        } else {
            m_panAnchor.reset();
        }
        if (m_scale <= kSnapBackScale) {
            return reset();
        }
        return false;
    }
    // A lift outside a pinch clears the anchor only once no pointer is left.
    if (m_pointers.empty()) {
        m_panAnchor.reset();
    }
    return false;
}

// The recorded pointers are kept. A pointer still down has no anchor afterwards and takes one
// again at its next move.
bool PinchZoomModel::reset() {
    if (m_scale == 1.0 && m_offset == QPointF(0, 0)) {
        return false;
    }
    m_pinch.reset();
    m_panAnchor.reset();
    m_scale = 1.0;
    m_offset = QPointF(0, 0);
    return true;
}

}  // namespace mivor::ui
