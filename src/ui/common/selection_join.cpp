/*
 * Turns positioned text pieces into one string. Boxes are grouped into visual lines by a running
 * bottom, then the pieces are concatenated line by line, with line feeds and spaces between them
 * unless inline. A last step may add a trailing line feed.
 */
#include "ui/common/selection_join.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace mivor::ui {
namespace {

bool isJoinSpace(QChar c) {
    return c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r' || c == u' ';
}

}  // namespace

std::vector<std::vector<std::size_t>> visualLines(const std::vector<QRectF>& rects) {
    std::vector<std::size_t> byTop(rects.size());
    std::iota(byTop.begin(), byTop.end(), std::size_t{0});
    std::stable_sort(byTop.begin(), byTop.end(), [&rects](std::size_t a, std::size_t b) {
        return rects[a].top() < rects[b].top();
    });

    std::vector<std::vector<std::size_t>> lines;
    // Minus infinity, so the first box's centre is always at or below it.
    double runningBottom = -std::numeric_limits<double>::infinity();
    for (std::size_t index : byTop) {
        const QRectF& rect = rects[index];
        const double centre = rect.top() + rect.height() / 2;
        // Example with boxes sorted by top: top 0 height 20 (bottom 20) opens a line; top 8 height
        // 20 has centre 18 < 20, joins it and raises the running bottom to 28; top 30 height 10
        // has centre 35 ≥ 28 and opens the next line.
        if (lines.empty() || centre >= runningBottom) {
            lines.push_back({index});
            runningBottom = rect.bottom();
        } else {
            lines.back().push_back(index);
            runningBottom = std::max(runningBottom, rect.bottom());
        }
    }
    for (auto& line : lines) {
        std::stable_sort(line.begin(), line.end(), [&rects](std::size_t a, std::size_t b) {
            return rects[a].left() < rects[b].left();
        });
    }
    return lines;
}

std::optional<QString> joinSelectionPieces(const std::vector<SelectionPiece>& pieces,
                                           bool inlineJoin) {
    if (pieces.empty()) {
        return std::nullopt;
    }
    std::vector<QRectF> rects;
    rects.reserve(pieces.size());
    for (const auto& piece : pieces) {
        rects.push_back(piece.rect);
    }

    QString text;
    for (const auto& line : visualLines(rects)) {
        if (!inlineJoin && !text.isEmpty() && !text.endsWith(u'\n')) {
            text += u'\n';
        }
        // previous is reset for each line, so the space test never looks across a line break.
        const QString* previous = nullptr;
        for (std::size_t index : line) {
            const QString& piece = pieces[index].text;
            if (!inlineJoin && previous != nullptr && !previous->isEmpty() && !piece.isEmpty() &&
                !isJoinSpace(previous->back()) && !isJoinSpace(piece.front())) {
                text += u' ';
            }
            text += piece;
            previous = &piece;
        }
    }
    return text;
}

QString withTrailingNewline(QString text, bool trailingNewline, std::optional<int> reach,
                            int contentLength) {
    // An absent reach (nothing selected) or an empty block never gains the line feed.
    if (trailingNewline && !text.endsWith(u'\n') && contentLength > 0 && reach.has_value() &&
        *reach >= contentLength) {
        text += u'\n';
    }
    return text;
}

}  // namespace mivor::ui
