#include "core/white_space.h"

#include "core/utf8_code_points.h"

#include <vector>

namespace mivor::core {
namespace {

constexpr char32_t kNextLine = U'\u0085';

// The trim at the ends also takes U+0085, which the inner collapse keeps.
bool isTrimmed(const Utf8CodePoint& point) noexcept {
    return point.valid && (isBlank(point.value) || point.value == kNextLine);
}

bool isCollapsed(const Utf8CodePoint& point) noexcept { return point.valid && isBlank(point.value); }

}  // namespace

bool isBlank(char32_t codePoint) noexcept {
    switch (codePoint) {
        case U'\t':
        case U'\n':
        case U'\v':
        case U'\f':
        case U'\r':
        case U' ':
        case U'\u00A0':
        case U'\u1680':
        case U'\u2028':
        case U'\u2029':
        case U'\u202F':
        case U'\u205F':
        case U'\u3000':
        case U'\uFEFF':
            return true;
        default:
            return codePoint >= U'\u2000' && codePoint <= U'\u200A';
    }
}

std::string normalizeWhiteSpace(std::string_view text) {
    const std::vector<Utf8CodePoint> points = decodeUtf8(text);
    std::size_t first = 0;
    std::size_t last = points.size();
    while (first < last && isTrimmed(points[first])) ++first;
    while (last > first && isTrimmed(points[last - 1])) --last;

    std::string result;
    result.reserve(text.size());
    bool inRun = false;
    for (std::size_t i = first; i < last; ++i) {
        const Utf8CodePoint& point = points[i];
        if (isCollapsed(point)) {
            if (!inRun) result.push_back(' ');
            inRun = true;
            continue;
        }
        inRun = false;
        result.append(text.substr(point.byteOffset, point.byteLength));
    }
    return result;
}

}  // namespace mivor::core
