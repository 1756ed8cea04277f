/*
 * Trims and collapses white space in UTF-8 text while copying every other byte unchanged, decoding
 * the text once with decodeUtf8. Malformed bytes never count as blank, so they are kept as they
 * are. normalizeSearchQuery first turns each U+0085 into a space, so in a query it is collapsed as
 * well as trimmed.
 */
#include "core/white_space.h"

#include "core/utf8_code_points.h"

#include <utility>
#include <vector>

namespace mivor::core {
namespace {

constexpr char32_t kNextLine = U'\u0085';

// The trim at the ends also takes U+0085, which the inner collapse keeps.
bool isTrimmed(const Utf8CodePoint& point) noexcept {
    return point.valid && (isBlank(point.value) || point.value == kNextLine);
}

bool isCollapsed(const Utf8CodePoint& point) noexcept { return point.valid && isBlank(point.value); }

// The [first, last) range of points left after the trim at both ends.
std::pair<std::size_t, std::size_t> trimmedRange(const std::vector<Utf8CodePoint>& points) noexcept {
    std::size_t first = 0;
    std::size_t last = points.size();
    while (first < last && isTrimmed(points[first])) ++first;
    while (last > first && isTrimmed(points[last - 1])) --last;
    return {first, last};
}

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
            // U+2000..U+200A are the spaces from en quad to hair space.
            return codePoint >= U'\u2000' && codePoint <= U'\u200A';
    }
}

std::string normalizeWhiteSpace(std::string_view text) {
    const std::vector<Utf8CodePoint> points = decodeUtf8(text);
    const auto [first, last] = trimmedRange(points);

    std::string result;
    result.reserve(text.size());
    // inRun turns a run of blanks, such as "\t \n", into a single space. Runs at the ends were
    // already trimmed away.
    bool inRun = false;
    for (std::size_t i = first; i < last; ++i) {
        const Utf8CodePoint& point = points[i];
        if (isCollapsed(point)) {
            if (!inRun) result.push_back(' ');
            inRun = true;
            continue;
        }
        inRun = false;
        // Non-blank points, including U+0085 and malformed bytes, are copied as their original
        // bytes.
        result.append(text.substr(point.byteOffset, point.byteLength));
    }
    return result;
}

std::string normalizeSearchQuery(std::string_view text) {
    const std::vector<Utf8CodePoint> points = decodeUtf8(text);
    std::string spaced;
    spaced.reserve(text.size());
    for (const Utf8CodePoint& point : points) {
        if (point.valid && point.value == kNextLine) {
            // U+0085 is replaced before normalizeWhiteSpace, so an inner one also joins a
            // collapsed run.
            spaced.push_back(' ');
        } else {
            spaced.append(text.substr(point.byteOffset, point.byteLength));
        }
    }
    return normalizeWhiteSpace(spaced);
}

std::string trimWhiteSpace(std::string_view text) {
    const std::vector<Utf8CodePoint> points = decodeUtf8(text);
    const auto [first, last] = trimmedRange(points);
    // With nothing left, points[last - 1] could be out of range; an empty text gives no points at
    // all.
    if (first == last) {
        return {};
    }
    const std::size_t begin = points[first].byteOffset;
    const std::size_t end = points[last - 1].byteOffset + points[last - 1].byteLength;
    return std::string(text.substr(begin, end - begin));
}

}  // namespace mivor::core
