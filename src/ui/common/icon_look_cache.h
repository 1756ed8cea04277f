#pragma once

// A bounded store of painted icons by their look, so the rows of a list
// share one painting of each look instead of painting their own. When full,
// the look used longest ago makes room. Interface thread only (icons hold
// pixmaps).

#include <QColor>
#include <QIcon>
#include <QtGlobal>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

namespace mivor::ui {

// Everything that decides a painted icon's pixels: which drawing, in which
// colour (all 16 bits of each channel, alpha included, so two colours that
// differ anywhere are two looks) and at which size in pixels. The pixel
// ratio is not part of it: one icon holds the pixmaps for every ratio.
struct IconLook {
    int drawing = 0;
    quint64 colour = 0;
    int size = 0;

    IconLook() = default;
    IconLook(int drawingId, const QColor& colourOf, int sizePx)
        : drawing(drawingId), colour(colourOf.rgba64()), size(sizePx) {}

    auto operator<=>(const IconLook&) const = default;
};

class IconLookCache {
public:
    // Keeps at most `capacity` looks (at least one).
    explicit IconLookCache(std::size_t capacity);

    // The icon kept for `look`; else `paint()`'s, kept from now on. A copy
    // of a kept icon shares its pixmaps. What `paint` throws leaves the
    // store as it was.
    QIcon find(const IconLook& look, const std::function<QIcon()>& paint);

    // The looks kept now.
    std::size_t size() const noexcept { return m_kept.size(); }
    std::size_t capacity() const noexcept { return m_capacity; }

private:
    struct Kept {
        QIcon icon;
        std::uint64_t lastUse = 0;
    };

    std::size_t m_capacity;
    std::uint64_t m_uses = 0;
    std::map<IconLook, Kept> m_kept;
};

}  // namespace mivor::ui
