#pragma once

// How the selected pieces of several texts become one text: by their places
// on the screen, with line feeds between visual lines and single spaces
// between the pieces of one line. Pure functions.

#include <QRectF>
#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace mivor::ui {

// One child's selected text with its box in the container's coordinates.
struct SelectionPiece {
    QRectF rect;
    QString text;
};

// Groups boxes into visual lines (y grows downwards): sorted by top, a box
// whose vertical centre is at or below the running bottom of the current
// line starts a new line, any other joins it and extends the running bottom.
// Returns the lines top to bottom, each as indices into `rects` sorted by
// their left edges. Ties keep the input order.
std::vector<std::vector<std::size_t>> visualLines(const std::vector<QRectF>& rects);

// The pieces joined. Inline: every piece, line by line, with nothing between
// them. Otherwise a line feed before each line unless the text so far is
// empty or already ends with one, and one space between two pieces of a line
// unless the earlier ends or the later starts with a tab, line feed, form
// feed, carriage return or space. Absent when there is no piece.
std::optional<QString> joinSelectionPieces(const std::vector<SelectionPiece>& pieces,
                                           bool inlineJoin);

// Appends a line feed when `trailingNewline` is on, the text does not end
// with one already, and the selection reaches the end of a block with
// content: reach ≥ contentLength > 0.
QString withTrailingNewline(QString text, bool trailingNewline, std::optional<int> reach,
                            int contentLength);

}  // namespace mivor::ui
