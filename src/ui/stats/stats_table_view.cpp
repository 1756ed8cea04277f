// Rows are laid out (stats_cell_layout.h) when the model inserts or changes
// them and kept in model order with each row's top, so a toggle lays out
// only its own rows and a paint finds its first row by bisection. A text's
// QTextLayout is made the first time the text is painted or hit.
//
// The selection is two edges (a text in reading order and an offset in it),
// as a selection area keeps them for its own texts. Reading order is the
// area's: row by row, and within a row the texts grouped into visual lines
// (selection_join.h) from the top, each line from the left, with the strip
// taken unmoved.

#include "ui/stats/stats_table_view.h"

#include "ui/common/focus_mark.h"
#include "ui/common/guarded_start.h"
#include "ui/common/held_key_watch.h"
#include "ui/common/scroll_into_view.h"
#include "ui/common/selection_area.h"
#include "ui/common/selection_join.h"
#include "ui/common/tap_target.h"
#include "ui/common/text_measure.h"
#include "ui/stats/stats_horizontal_scroll.h"
#include "ui/stats/stats_icons.h"
#include "ui/stats/stats_table_header.h"
#include "ui/stats/stats_table_item_model.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace mivor::ui {
namespace {

// The number of columns, used as the cell bound when the reading order walks a row's texts. Laid's
// per-cell arrays hold nine entries, so each cell index here must also stay below nine.
constexpr int kCells = static_cast<int>(kStatsColumns.size());
// Room kept below a row the keyboard moves to: the sideways scrollbar lies
// over the bottom of the page.
constexpr int kStatsScrollbarRoom = 16;

// A cell's left edge in a row: the Period cell at 0, the strip's cells from
// where the strip begins, moved by `shown`.
int cellLeft(std::size_t cell, int shown) {
    // The Period cell never scrolls: it stays at x 0 whatever the sideways offset is.
    if (cell == 0) {
        return 0;
    }
    // Strip cells move left by the shown offset. For example, with shown = 40 a column whose strip
    // left is 100 starts at kStatsPeriodWidth + 60. A cell scrolled under the Period cell gets a
    // left below kStatsPeriodWidth, and callers clip or skip that part.
    return kStatsPeriodWidth - shown + statsStripColumnLeft(cell);
}

}  // namespace

// A per-row cache kept parallel to the model's rows. The fields are mutable so that const
// hit-testing and painting can fill the text layouts and reading places the first time they are
// needed.
struct StatsTableView::Laid {
    StatsRowLayout layout;
    // Each text's layout once painted or hit, by cell and text.
    mutable std::array<std::vector<std::unique_ptr<QTextLayout>>, 9> texts;
    // Each text's place in the row's reading order, by cell and text.
    mutable std::array<std::vector<int>, 9> order;
};

// Each model signal is mapped to a handler that keeps m_rows and m_tops index-aligned with the
// model's rows. The closing onReset builds the first layout from whatever the model already holds.
StatsTableView::StatsTableView(const StatsTableItemModel& model, StatsHorizontalScroll& scroll, OnToggle onToggle,
                               QWidget* parent)
    : QWidget(parent), m_model(&model), m_scroll(&scroll), m_onToggle(std::move(onToggle)) {
    setObjectName(QStringLiteral("stats_table_view"));
    // Text measurement follows the widget's font; changeEvent rebuilds it on a FontChange.
    m_metrics = std::make_unique<StatsTextMetrics>(font());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A Tab stop, not a click's: a press selects text in the area around.
    // A tap on a row that toggles is the program's own, and so are its keys.
    setFocusPolicy(Qt::TabFocus);
    markTapTarget(*this);
    HeldKeyWatch::instance();
    // Mouse tracking lets mouseMoveEvent run with no button held, so the cursor can switch to a
    // pointing hand over a toggle row's Period cell.
    setMouseTracking(true);
    setCursor(Qt::IBeamCursor);
    // m_tops always holds one entry more than there are rows: the last entry is the bottom edge.
    // Starting it at {0} keeps back() valid for the size hints even with no rows.
    m_tops.push_back(0);
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { onRowsInserted(first, last); });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { onRowsRemoved(first, last); });
    // Only the changed row range is laid out again; the column range of the change is ignored.
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                onRowsChanged(topLeft.row(), bottomRight.row());
            });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { onReset(); });
    // Cell positions are computed from the offset each time they are used and never stored, so a
    // scroll needs only a repaint.
    connect(m_scroll, &StatsHorizontalScroll::offsetChanged, this, [this] { update(); });
    onReset();
}

StatsTableView::~StatsTableView() = default;

// --- Rows ----------------------------------------------------------------------

void StatsTableView::layOutRow(int index) {
    // The row is laid out from the model's row and its cells. Every cached QTextLayout is then
    // dropped, and each cell's slot list is resized to the new text count so that layoutOf can
    // index it. The reading places are left stale; the rowsMoved that follows marks them invalid.
    Laid& laid = m_rows[static_cast<std::size_t>(index)];
    laid.layout = layOutStatsRow(m_model->row(index), m_model->cells(index), *m_metrics);
    for (std::size_t cell = 0; cell < laid.texts.size(); ++cell) {
        laid.texts[cell].clear();
        laid.texts[cell].resize(laid.layout.cells[cell].texts.size());
    }
}

void StatsTableView::onRowsInserted(int first, int last) {
    // Empty Laid slots are inserted first, so every index lines up with the model before layOutRow
    // reads m_rows[i].
    std::vector<Laid> added(static_cast<std::size_t>(last - first + 1));
    m_rows.insert(m_rows.begin() + first, std::make_move_iterator(added.begin()),
                  std::make_move_iterator(added.end()));
    for (int i = first; i <= last; ++i) {
        layOutRow(i);
    }
    // m_current is told of the insertion before rowsMoved repaints, so its row index matches the
    // new row numbering.
    m_current.rowsInserted(first, last);
    rowsMoved();
}

void StatsTableView::onRowsRemoved(int first, int last) {
    // The model's range is inclusive, hence last + 1 as the erase end.
    m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
    m_current.rowsRemoved(first, last);
    rowsMoved();
}

void StatsTableView::onRowsChanged(int first, int last) {
    for (int i = first; i <= last; ++i) {
        layOutRow(i);
    }
    rowsMoved();
}

void StatsTableView::onReset() {
    // Clearing before resizing makes every slot a fresh Laid, so no text layout cached for an old
    // row survives.
    m_rows.clear();
    m_rows.resize(static_cast<std::size_t>(m_model->rowCount()));
    for (int i = 0; i < m_model->rowCount(); ++i) {
        layOutRow(i);
    }
    m_current.rowsReplaced(m_model->rowCount());
    rowsMoved();
}

// Recomputes every row's top as a running sum of row heights. For example, heights 30, 20 and 25
// give tops 0, 30, 50 and a bottom of 75. It then marks the reading order stale and drops the
// selection, because its edges index the old order.
void StatsTableView::rowsMoved() {
    m_tops.resize(m_rows.size() + 1);
    int top = 0;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        m_tops[i] = top;
        top += m_rows[i].layout.height();
    }
    m_tops.back() = top;
    m_orderValid = false;
    // The edges point into the old reading order.
    if (m_anchor || m_focus) {
        clearTextSelection();
    }
    // A pending press names a row by its position, which may now hold another row, so a release
    // must not toggle it.
    m_press.reset();
    // The height changed, and the vertical size policy is Fixed to the hint, so the layout around
    // the view must ask again.
    updateGeometry();
    update();
}

// --- Geometry ------------------------------------------------------------------

int StatsTableView::stripWidth() const {
    // The width left beside the Period cell, never negative: a view narrower than the Period cell
    // gets a strip 0 wide.
    return std::max(0, width() - kStatsPeriodWidth);
}

int StatsTableView::stripOrigin() const {
    // The x where the strip's content starts after scrolling, rounded to whole pixels in the same
    // way as the rounding used for cellLeft.
    return kStatsPeriodWidth - static_cast<int>(std::lround(shownOffset()));
}

double StatsTableView::shownOffset() const {
    return statsStripShownOffset(m_scroll->offset(), stripWidth());
}

double StatsTableView::maxExtent() const {
    return statsStripMaxExtent(stripWidth());
}

// Wide enough for the whole table without sideways scrolling, and tall enough for every row.
QSize StatsTableView::sizeHint() const {
    return {kStatsTableTotalWidth, m_tops.back()};
}

// The width may shrink to 0 because the strip scrolls sideways; the height may not.
QSize StatsTableView::minimumSizeHint() const {
    return {0, m_tops.back()};
}

// An index out of range gives an empty QRect, which cellRect treats as no row and update()
// repaints nothing for.
QRect StatsTableView::rowRect(int index) const {
    if (index < 0 || index >= static_cast<int>(m_rows.size())) {
        return {};
    }
    const auto at = static_cast<std::size_t>(index);
    return {0, m_tops[at], width(), m_tops[at + 1] - m_tops[at]};
}

QRect StatsTableView::cellRect(int row, StatsColumn column) const {
    const QRect line = rowRect(row);
    if (line.isEmpty()) {
        return {};
    }
    const StatsRowLayout& layout = m_rows[static_cast<std::size_t>(row)].layout;
    const auto cell = static_cast<std::size_t>(column);
    const int shown = static_cast<int>(std::lround(shownOffset()));
    // The cell spans only the row's text line, from marginTop for lineHeight, not the row's full
    // height.
    QRect rect(cellLeft(cell, shown), line.top() + layout.marginTop, kStatsColumns[cell].width, layout.lineHeight);
    // Strip cells are cut to the visible strip, so the part scrolled under the Period cell is not
    // counted. A cell scrolled fully away becomes empty, and columnAt never reports it.
    if (cell > 0) {
        rect = rect.intersected(QRect(kStatsPeriodWidth, line.top(), stripWidth(), line.height()));
    }
    return rect;
}

// A square of kStatsToggleSize inside the Period cell's padding, offered only for rows the model
// marks toggleable.
std::optional<QRect> StatsTableView::toggleRect(int row) const {
    if (row < 0 || row >= static_cast<int>(m_rows.size()) || !m_model->row(row).toggleable) {
        return std::nullopt;
    }
    const QRect period = cellRect(row, StatsColumn::period);
    return QRect(period.left() + kStatsCellPaddingX, period.top() + kStatsCellPaddingY, kStatsToggleSize,
                 kStatsToggleSize);
}

// upper_bound runs over the tops without the bottom entry and finds the first top above y; the row
// before it holds y. For example, with tops 0, 30, 50, 75: y = 30 gives row 1 and y = 29 gives row
// 0. A y outside 0..74 gives -1.
int StatsTableView::rowAt(int y) const {
    if (m_rows.empty() || y < 0 || y >= m_tops.back()) {
        return -1;
    }
    const auto after = std::upper_bound(m_tops.begin(), m_tops.end() - 1, y);
    return static_cast<int>(after - m_tops.begin()) - 1;
}

// The columns are tried in kStatsColumns order against their clipped rectangles, so a point over
// the Period cell never matches a strip cell scrolled beneath it.
std::optional<StatsColumn> StatsTableView::columnAt(QPoint point) const {
    const int row = rowAt(point.y());
    if (row < 0 || point.x() < 0) {
        return std::nullopt;
    }
    for (const StatsColumnInfo& info : kStatsColumns) {
        if (cellRect(row, info.column).contains(point)) {
            return info.column;
        }
    }
    return std::nullopt;
}

// The text's box in view coordinates at the current scroll. It is not clipped, so callers that
// hit-test must skip strip texts lying left of kStatsPeriodWidth themselves.
QRectF StatsTableView::textBox(const TextRef& ref) const {
    const auto row = static_cast<std::size_t>(ref.row);
    const StatsRowLayout& layout = m_rows[row].layout;
    const int shown = static_cast<int>(std::lround(shownOffset()));
    return textOf(ref).box.translated(cellLeft(static_cast<std::size_t>(ref.cell), shown),
                                      m_tops[row] + layout.marginTop);
}

const StatsCellText& StatsTableView::textOf(const TextRef& ref) const {
    return m_rows[static_cast<std::size_t>(ref.row)]
        .layout.cells[static_cast<std::size_t>(ref.cell)]
        .texts[static_cast<std::size_t>(ref.text)];
}

// Each text's QTextLayout is built on first use, from the layout's text, font, box width and
// alignment, and kept until its row is laid out again.
const QTextLayout& StatsTableView::layoutOf(const TextRef& ref) const {
    auto& slot = m_rows[static_cast<std::size_t>(ref.row)]
                     .texts[static_cast<std::size_t>(ref.cell)][static_cast<std::size_t>(ref.text)];
    if (!slot) {
        const StatsCellText& text = textOf(ref);
        slot = layOutText(toLayoutText(text.text), text.font, text.box.width(), false, text.alignment);
    }
    return *slot;
}

// --- Reading order -------------------------------------------------------------

const std::vector<StatsTableView::TextRef>& StatsTableView::readingOrder() const {
    if (m_orderValid) {
        return m_order;
    }
    m_order.clear();
    // m_rowOrderStart[row] is the global index of a row's first text. The extra last entry holds
    // the total, so [start[row], start[row + 1]) spans that row's texts.
    m_rowOrderStart.assign(m_rows.size() + 1, 0);
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        m_rowOrderStart[row] = static_cast<int>(m_order.size());
        const Laid& laid = m_rows[row];
        std::vector<TextRef> refs;
        std::vector<QRectF> rects;
        for (int cell = 0; cell < kCells; ++cell) {
            const auto& texts = laid.layout.cells[static_cast<std::size_t>(cell)].texts;
            laid.order[static_cast<std::size_t>(cell)].assign(texts.size(), 0);
            for (int text = 0; text < static_cast<int>(texts.size()); ++text) {
                refs.push_back({static_cast<int>(row), cell, text});
                rects.push_back(texts[static_cast<std::size_t>(text)].box.translated(
                    cellLeft(static_cast<std::size_t>(cell), 0), 0));
            }
        }
        int place = 0;
        for (const auto& line : visualLines(rects)) {
            for (std::size_t index : line) {
                const TextRef& ref = refs[index];
                // The text's place within its own row. orderOf adds the row's start to it to get
                // the global index.
                laid.order[static_cast<std::size_t>(ref.cell)][static_cast<std::size_t>(ref.text)] = place++;
                m_order.push_back(ref);
            }
        }
    }
    m_rowOrderStart.back() = static_cast<int>(m_order.size());
    m_orderValid = true;
    return m_order;
}

// Calls readingOrder first, so the row starts and the per-row places are both current before they
// are added.
int StatsTableView::orderOf(const TextRef& ref) const {
    readingOrder();
    return m_rowOrderStart[static_cast<std::size_t>(ref.row)] +
           m_rows[static_cast<std::size_t>(ref.row)]
               .order[static_cast<std::size_t>(ref.cell)][static_cast<std::size_t>(ref.text)];
}

// --- Selection -----------------------------------------------------------------

SelectionArea* StatsTableView::area() {
    // The enclosing area is looked up on every call. When it has changed, the event filter moves
    // from the old area to the new one, so eventFilter only ever sees the current area's events.
    SelectionArea* enclosing = SelectionArea::enclosing(this);
    if (enclosing != m_area) {
        if (m_area != nullptr) {
            m_area->removeEventFilter(this);
        }
        m_area = enclosing;
        if (m_area != nullptr) {
            m_area->installEventFilter(this);
        }
    }
    return m_area;
}

// The point is made relative to the text box. Above the first line gives offset 0; the first line
// whose bottom lies below the point gives the cursor for x, clamped to the text's length; below
// every line gives the end of the text.
int StatsTableView::edgeOffsetIn(const TextRef& ref, QPointF point) const {
    const QTextLayout& layout = layoutOf(ref);
    const int length = static_cast<int>(textOf(ref).text.size());
    if (layout.lineCount() == 0) {
        return 0;
    }
    const QPointF p = point - textBox(ref).topLeft();
    if (p.y() < layout.lineAt(0).y()) {
        return 0;
    }
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        if (p.y() < line.y() + line.height()) {
            return std::clamp(line.xToCursor(p.x(), QTextLine::CursorBetweenCharacters), 0, length);
        }
    }
    return length;
}

std::optional<StatsTableView::Edge> StatsTableView::edgeAt(QPointF point) const {
    // As a selection area finds an edge among its texts: the text under the
    // point, else the last one (in reading order) that starts before it, at
    // the offset the point gives it; the very start when none does.
    const std::vector<TextRef>& order = readingOrder();
    if (order.empty()) {
        return std::nullopt;
    }
    // A point above the table maps to the start of the first text.
    if (point.y() < 0) {
        return Edge{0, 0};
    }
    const int row = rowAt(static_cast<int>(std::floor(point.y())));
    // With y at 0 or more, rowAt gives -1 only below the last row. Then first equals the text
    // count, the loop is empty and the last text wins.
    const int first = row < 0 ? static_cast<int>(order.size()) : m_rowOrderStart[static_cast<std::size_t>(row)];
    const int end = row < 0 ? first : m_rowOrderStart[static_cast<std::size_t>(row) + 1];
    std::optional<int> chosen;
    // The default is the last text of the rows above, the one that starts before the point when
    // nothing in this row does.
    if (first > 0) {
        chosen = first - 1;
    }
    for (int i = first; i < end; ++i) {
        const TextRef& ref = order[static_cast<std::size_t>(i)];
        const QRectF box = textBox(ref);
        // A strip text scrolled under the Period cell must not be hit through that cell.
        const bool hidden = ref.cell > 0 && point.x() < kStatsPeriodWidth;
        if (box.contains(point) && !hidden) {
            chosen = i;
            break;
        }
        // A text counts as starting before the point when the point is at or below its top and is
        // either below its bottom or right of its left edge. Later texts in reading order replace
        // earlier ones.
        if (point.y() >= box.top() && (point.y() > box.bottom() || point.x() >= box.left())) {
            chosen = i;
        }
    }
    // Reached only in the first row when none of its texts starts before the point.
    if (!chosen) {
        return Edge{0, 0};
    }
    return Edge{*chosen, edgeOffsetIn(order[static_cast<std::size_t>(*chosen)], point)};
}

// Edge's own ordering decides which edge comes first. The end texts of the selection are cut at
// their offsets (clamped to length) and the texts between are taken whole. For example, with
// anchor {3,5} and focus {1,2}, text 1 is selected from 2 to its end, text 2 whole and text 3 from
// 0 to 5. An empty piece gives no range.
std::optional<std::pair<int, int>> StatsTableView::selectedRangeOf(int order, int length) const {
    if (!m_anchor || !m_focus) {
        return std::nullopt;
    }
    const Edge start = std::min(*m_anchor, *m_focus);
    const Edge end = std::max(*m_anchor, *m_focus);
    if (order < start.text || order > end.text) {
        return std::nullopt;
    }
    const int from = order == start.text ? std::min(start.offset, length) : 0;
    const int to = order == end.text ? std::min(end.offset, length) : length;
    if (from >= to) {
        return std::nullopt;
    }
    return std::make_pair(from, to);
}

// Repaints the highlight and asks the enclosing area to refresh its view of the selection.
void StatsTableView::applySelection() {
    update();
    if (SelectionArea* enclosing = area()) {
        enclosing->refreshSelection();
    }
}

void StatsTableView::selectAllTexts() {
    const std::vector<TextRef>& order = readingOrder();
    if (order.empty()) {
        return;
    }
    // From offset 0 of the first text to the end of the last one in reading order.
    m_anchor = Edge{0, 0};
    m_focus = Edge{static_cast<int>(order.size()) - 1, static_cast<int>(textOf(order.back()).text.size())};
    m_dragging = false;
    applySelection();
}

void StatsTableView::clearTextSelection() {
    // The area is notified only when there was a selection, so repeated clears neither repaint nor
    // refresh it.
    const bool had = m_anchor || m_focus;
    m_anchor.reset();
    m_focus.reset();
    m_dragging = false;
    if (had) {
        applySelection();
    }
}

// The length of all texts together, in characters.
int StatsTableView::selectionContentLength() const {
    int length = 0;
    for (const TextRef& ref : readingOrder()) {
        length += static_cast<int>(textOf(ref).text.size());
    }
    return length;
}

// The character count from the start of all text to the selection's end, with every earlier text's
// length counted in. For example, with lengths 4, 6 and 3 and a selection ending at offset 2 of
// text 1, the result is 4 + 2 = 6. It is empty when nothing is selected.
std::optional<int> StatsTableView::selectionReach() const {
    std::optional<int> reach;
    int before = 0;
    const std::vector<TextRef>& order = readingOrder();
    for (int i = 0; i < static_cast<int>(order.size()); ++i) {
        const int length = static_cast<int>(textOf(order[static_cast<std::size_t>(i)]).text.size());
        if (const auto range = selectedRangeOf(i, length)) {
            reach = before + range->second;
        }
        before += length;
    }
    return reach;
}

std::optional<QString> StatsTableView::selectedContent() const {
    if (!m_anchor || !m_focus) {
        return std::nullopt;
    }
    const std::vector<TextRef>& order = readingOrder();
    const Edge start = std::min(*m_anchor, *m_focus);
    const Edge end = std::max(*m_anchor, *m_focus);
    std::vector<SelectionPiece> pieces;
    for (int i = start.text; i <= end.text && i < static_cast<int>(order.size()); ++i) {
        const TextRef& ref = order[static_cast<std::size_t>(i)];
        const StatsCellText& text = textOf(ref);
        const auto range = selectedRangeOf(i, static_cast<int>(text.text.size()));
        if (!range) {
            continue;
        }
        const auto row = static_cast<std::size_t>(ref.row);
        // Boxes at scroll offset 0, as in readingOrder, so the joined text keeps the same line
        // grouping the order used.
        const QRectF box = text.box.translated(cellLeft(static_cast<std::size_t>(ref.cell), 0),
                                               m_tops[row] + m_rows[row].layout.marginTop);
        pieces.push_back({box, text.text.mid(range->first, range->second - range->first)});
    }
    return joinSelectionPieces(pieces, false);
}

// The whole widget counts as the selection's bounds whenever it has a size.
std::optional<QRectF> StatsTableView::selectionBounds() const {
    if (width() <= 0 || height() <= 0) {
        return std::nullopt;
    }
    return QRectF(rect());
}

// --- Input ---------------------------------------------------------------------

bool StatsTableView::event(QEvent* event) {
    if (event->type() == QEvent::Show) {
        // Finding the area on Show installs the filter before any press or key can reach the area.
        area();
    }
    return QWidget::event(event);
}

// Watches the enclosing area's events and never consumes them: it always returns false, so the
// area handles each one itself.
bool StatsTableView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_area) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::FocusOut: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Opening a popup or switching windows keeps the selection, as the area's own focus
            // handling is described as doing.
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
                clearTextSelection();
            }
            break;
        }
        // no key: lets the texts' selection go; Ctrl+A selects all.
        case QEvent::MouseButtonPress:
            // A press the area takes itself starts a selection of its own.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                clearTextSelection();
            }
            break;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::SelectAll)) {
                selectAllTexts();
            }
            break;
        default:
            break;
    }
    return false;
}

// key: keyPressEvent: Space, Return and keypad Enter on the current row
// toggle it as a click does.
void StatsTableView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        // The area's: focus on a right press, its menu.
        event->ignore();
        return;
    }
    event->accept();
    // A press on a toggle row is only recorded; the toggle waits for a release close to it.
    const int row = rowAt(static_cast<int>(event->position().y()));
    if (row >= 0 && m_model->row(row).toggleable) {
        m_press = event->position();
        return;
    }
    // Any other press starts a fresh selection here: the area takes focus, both selections are
    // cleared, and the anchor goes at the point.
    if (SelectionArea* enclosing = area()) {
        if (enclosing->canRequestFocus()) {
            enclosing->setFocus(Qt::MouseFocusReason);
        }
        // The area's own texts let their selection go, as on its own press.
        clearTextSelection();
        enclosing->clearSelection();
    }
    m_anchor = edgeAt(event->position());
    m_focus = m_anchor;
    // There is no drag when no edge was found, which happens only when the table has no texts.
    m_dragging = m_anchor.has_value();
    applySelection();
}

void StatsTableView::mouseMoveEvent(QMouseEvent* event) {
    // During a drag only the focus edge moves; a point that yields no edge leaves it where it was.
    if (m_dragging && event->buttons().testFlag(Qt::LeftButton)) {
        if (const std::optional<Edge> edge = edgeAt(event->position())) {
            m_focus = edge;
            applySelection();
        }
        event->accept();
        return;
    }
    const QPoint point = event->position().toPoint();
    const int row = rowAt(point.y());
    const bool overToggle = row >= 0 && m_model->row(row).toggleable && point.x() >= 0 &&
                            point.x() < kStatsPeriodWidth;
    // The hand cursor covers the whole Period cell of a toggle row, the part of the row whose
    // press toggles.
    const Qt::CursorShape shape = overToggle ? Qt::PointingHandCursor : Qt::IBeamCursor;
    if (cursor().shape() != shape) {
        setCursor(shape);
    }
    // The move is ignored so it stays free for the widgets around.
    event->ignore();
}

// key: keyPressEvent (see mousePressEvent).
void StatsTableView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    // A release that ends a text drag never toggles.
    if (m_dragging) {
        m_dragging = false;
        return;
    }
    if (!m_press) {
        return;
    }
    const QPointF down = *m_press;
    m_press.reset();
    const QPointF moved = event->position() - down;
    // A pointer that moved farther than the platform's drag distance is not a tap. For example, a
    // move of (3, 4) is 5 pixels and still counts as a tap when the drag distance is 10.
    if (std::hypot(moved.x(), moved.y()) > QApplication::startDragDistance()) {
        return;
    }
    // The row comes from the press point, so a tap that drifts onto the next row still toggles the
    // row that was pressed.
    const int row = rowAt(static_cast<int>(down.y()));
    if (row < 0 || !m_model->row(row).toggleable) {
        return;
    }
    // The keyboard goes on from the row the pointer toggled.
    const std::optional<int> before = m_current.index();
    m_current.set(row);
    currentMoved(before, false);
    toggle(row);
}

void StatsTableView::toggle(int row) {
    // The toggle changes the model under this row: hand over a copy.
    const StatsRow tapped = m_model->row(row);
    callGuarded([this, &tapped] { m_onToggle(tapped); }, "main", "Toggling a statistics row failed");
}

void StatsTableView::keyPressEvent(QKeyEvent* event) {
    // The keypad bit is ignored, so the arrow keys count as plain whether they come from the
    // keypad or not.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const int rows = static_cast<int>(m_rows.size());
    if (plain && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        event->accept();
        const std::optional<int> before = m_current.index();
        // currentMoved runs only when step reports a move, and it reveals the new row.
        if (m_current.step(event->key() == Qt::Key_Up ? -1 : 1, rows)) {
            currentMoved(before, true);
        }
        return;
    }
    if (isTapKeyStroke(*event)) {
        // A tap's keys act on the current row once however long held, and
        // go nowhere else (Return would reach the page around the table).
        event->accept();
        const std::optional<int> current = m_current.index();
        // Key repeats do nothing. The current index is also checked against the row count before
        // the model is asked for that row.
        if (!HeldKeyWatch::instance().isActingRepeat(*event, *this, false) && current && *current < rows &&
            m_model->row(*current).toggleable) {
            toggle(*current);
        }
        return;
    }
    // Ctrl+A, the copy keys, the page keys: the area's and the page's.
    event->ignore();
}

void StatsTableView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    const std::optional<int> before = m_current.index();
    // enter is given the row count, so the current row it settles on exists; the row is then
    // repainted and scrolled into view.
    m_current.enter(static_cast<int>(m_rows.size()));
    currentMoved(before, true);
}

void StatsTableView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (const std::optional<int> current = m_current.index()) {
        // Repaints the current row so its focus mark goes away.
        update(rowRect(*current));
    }
    // The selection goes with the focus, as the area's own does.
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
        clearTextSelection();
        // The area keeps its own selection when focus has just moved into it.
        if (SelectionArea* enclosing = area(); enclosing != nullptr && !enclosing->hasFocus()) {
            enclosing->clearSelection();
        }
    }
}

QVariant StatsTableView::inputMethodQuery(Qt::InputMethodQuery query) const {
    // An input method is pointed at the current row's rectangle.
    if (query == Qt::ImCursorRectangle) {
        if (const std::optional<int> current = m_current.index()) {
            return rowRect(*current);
        }
    }
    return QWidget::inputMethodQuery(query);
}

// Repaints the old row and the new one. Scrolling into view happens only when reveal is set; a
// pointer toggle passes false.
void StatsTableView::currentMoved(std::optional<int> before, bool reveal) {
    if (before) {
        update(rowRect(*before));
    }
    const std::optional<int> current = m_current.index();
    if (!current) {
        return;
    }
    update(rowRect(*current));
    if (reveal) {
        // Clear of the header pinned over the top of the page and of the
        // sideways bar along its bottom.
        scrollIntoView(*this, rowRect(*current), StatsTableHeader::kHeight, kStatsScrollbarRoom);
    }
}

// key: keyPressEvent (see mousePressEvent).
void StatsTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const int row = rowAt(static_cast<int>(event->position().y()));
    // Passed on as a press, so the release that follows toggles the row a second time.
    if (row >= 0 && m_model->row(row).toggleable) {
        // A second tap on a row that toggles toggles it again.
        mousePressEvent(event);
        return;
    }
    event->accept();
    if (row < 0) {
        return;
    }
    // Otherwise the word under the pointer is selected, in the one text the pointer is over.
    const std::vector<TextRef>& order = readingOrder();
    for (int i = m_rowOrderStart[static_cast<std::size_t>(row)]; i < m_rowOrderStart[static_cast<std::size_t>(row) + 1];
         ++i) {
        const TextRef& ref = order[static_cast<std::size_t>(i)];
        // As in edgeAt, a strip text hidden under the Period cell cannot be hit.
        const bool hidden = ref.cell > 0 && event->position().x() < kStatsPeriodWidth;
        if (hidden || !textBox(ref).contains(event->position())) {
            continue;
        }
        const QString& text = textOf(ref).text;
        const QTextLayout& layout = layoutOf(ref);
        const QPointF p = event->position() - textBox(ref).topLeft();
        // The line default is the last line, so a point below every line falls on the last one;
        // with no lines it stays -1 and the offset becomes 0.
        int lineIndex = layout.lineCount() - 1;
        for (int l = 0; l < layout.lineCount(); ++l) {
            if (p.y() < layout.lineAt(l).y() + layout.lineAt(l).height()) {
                lineIndex = l;
                break;
            }
        }
        // CursorOnCharacter gives the character under x rather than the gap nearest to it.
        const int offset = lineIndex < 0 ? 0 : layout.lineAt(lineIndex).xToCursor(p.x(), QTextLine::CursorOnCharacter);
        // Past the last character there is nothing to select.
        if (offset >= text.size()) {
            break;
        }
        // The segment between the word boundaries around the character.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
        // Starting just after the character, the previous boundary finds the start of the segment
        // that holds it; starting at the character, the next boundary finds its end. For example,
        // in "12 min" an offset of 1 gives start 0 and end 2, selecting "12".
        finder.setPosition(offset + 1);
        int start = static_cast<int>(finder.toPreviousBoundary());
        finder.setPosition(offset);
        int end = static_cast<int>(finder.toNextBoundary());
        // When no usable segment is found, just the character itself is selected.
        if (start < 0 || end < 0 || start >= end) {
            start = offset;
            end = offset + 1;
        }
        m_anchor = Edge{i, start};
        m_focus = Edge{i, end};
        m_dragging = false;
        applySelection();
        break;
    }
}

void StatsTableView::wheelEvent(QWheelEvent* event) {
    const std::optional<double> delta = statsStripWheelDelta(*event);
    // The wheel scrolls sideways only over the strip; over the Period cell it is left for the page
    // around.
    if (!delta || event->position().x() < kStatsPeriodWidth) {
        event->ignore();
        return;
    }
    event->accept();
    // Offset and delta point in opposite directions, and the result stays within 0 and the strip's
    // maximum extent.
    m_scroll->setOffset(std::clamp(shownOffset() - *delta, 0.0, maxExtent()));
}

void StatsTableView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width changes the strip width and with it the shown offset, so the view repaints.
    update();
}

void StatsTableView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // New metrics change every row's layout, so everything is rebuilt from the model. Going
        // through onReset this also clears the selection and any pending press.
        m_metrics = std::make_unique<StatsTextMetrics>(font());
        onReset();
    } else if (event->type() == QEvent::PaletteChange) {
        // The chevrons carry the old text colour. Nulling them makes paintEvent draw them again
        // from the new palette.
        m_closedIcon = QIcon();
        m_openIcon = QIcon();
        update();
    }
    QWidget::changeEvent(event);
}

// --- Painting ------------------------------------------------------------------

void StatsTableView::paintEvent(QPaintEvent* event) {
    if (m_rows.empty()) {
        return;
    }
    // The chevron icons are built on the first paint after construction or a palette change.
    if (m_closedIcon.isNull()) {
        const QColor colour = palette().color(QPalette::WindowText);
        m_closedIcon = statsChevronIcon(ChevronDirection::right, colour, kStatsToggleSize);
        m_openIcon = statsChevronIcon(ChevronDirection::down, colour, kStatsToggleSize);
    }
    QPainter painter(this);
    const bool dark = statsIsDark(palette());
    const QRect exposed = event->rect();
    // Painting starts at the row that holds the exposed top, found by bisection, and stops at the
    // first row whose top lies below the exposed area.
    const int first = std::max(0, rowAt(exposed.top()));
    for (int row = first; row < static_cast<int>(m_rows.size()); ++row) {
        if (m_tops[static_cast<std::size_t>(row)] > exposed.bottom()) {
            break;
        }
        paintRow(painter, row, dark);
    }
    paintCurrentMark(painter, exposed);
}

void StatsTableView::paintCurrentMark(QPainter& painter, const QRect& exposed) const {
    const std::optional<int> current = m_current.index();
    // The mark is drawn only when the current row exists and showsFocusMark allows it for this
    // widget.
    if (!current || !showsFocusMark(*this)) {
        return;
    }
    const QRect box = rowRect(*current);
    if (!box.intersects(exposed)) {
        return;
    }
    const QColor window = palette().color(QPalette::Window);
    drawFocusMark(painter, QRectF(box), palette(), window, window);
}

void StatsTableView::paintRow(QPainter& painter, int index, bool dark) const {
    const StatsRow& row = m_model->row(index);
    const StatsRowLayout& layout = m_rows[static_cast<std::size_t>(index)].layout;
    const int top = m_tops[static_cast<std::size_t>(index)];
    const QColor lineColour = palette().color(QPalette::Mid);
    // Total rows get a one-pixel line along their top and their bottom. Other rows only get a
    // half-pixel, antialiased hairline when dividerBefore is set.
    if (isTotalRow(row.kind)) {
        painter.fillRect(QRect(0, top, width(), 1), lineColour);
        painter.fillRect(QRect(0, top + layout.height() - 1, width(), 1), lineColour);
    } else if (row.dividerBefore) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(lineColour, 0.5));
        painter.drawLine(QPointF(0, top + 0.5), QPointF(width(), top + 0.5));
        painter.restore();
    }
    const int lineTop = top + layout.marginTop;
    // The Period cell is painted unclipped at x 0, with the toggle's chevron over its padding.
    paintCell(painter, index, 0, 0, lineTop, dark);
    if (row.toggleable) {
        const QIcon& icon = row.expanded ? m_openIcon : m_closedIcon;
        icon.paint(&painter, QRect(kStatsCellPaddingX, lineTop + kStatsCellPaddingY, kStatsToggleSize,
                                   kStatsToggleSize));
    }
    painter.save();
    // The strip cells are clipped to the strip, so a cell scrolled left cannot paint over the
    // Period cell.
    painter.setClipRect(QRect(kStatsPeriodWidth, lineTop, stripWidth(), layout.lineHeight));
    const int origin = stripOrigin();
    for (std::size_t cell = 1; cell < kStatsColumns.size(); ++cell) {
        paintCell(painter, index, cell, origin + statsStripColumnLeft(cell), lineTop, dark);
    }
    // The filler band in the strip takes the effort group's background colour and scrolls with the
    // other strip cells.
    painter.fillRect(QRect(origin + kStatsFillerLeft, lineTop, kStatsFillerWidth, layout.lineHeight),
                     *statsGroupBackgroundColor(StatsColumnGroup::effort, dark));
    painter.restore();
}

void StatsTableView::paintCell(QPainter& painter, int row, std::size_t cell, int left, int top, bool dark) const {
    const StatsRowLayout& layout = m_rows[static_cast<std::size_t>(row)].layout;
    const StatsColumnInfo& info = kStatsColumns[cell];
    // Only columns that have a background colour get a shade.
    if (const std::optional<QColor> shade = statsColumnBackgroundColor(info.column, dark)) {
        painter.fillRect(QRect(left, top, info.width, layout.lineHeight), *shade);
    }
    const QColor text = palette().color(QPalette::WindowText);
    const QColor muted = palette().color(QPalette::PlaceholderText);
    const auto& texts = layout.cells[cell].texts;
    for (int i = 0; i < static_cast<int>(texts.size()); ++i) {
        const StatsCellText& piece = texts[static_cast<std::size_t>(i)];
        const TextRef ref{row, static_cast<int>(cell), i};
        switch (piece.tone) {
            case StatsTextTone::content:
                painter.setPen(piece.colour.value_or(text));
                break;
            case StatsTextTone::plain:
                painter.setPen(text);
                break;
            case StatsTextTone::muted:
                painter.setPen(muted);
                break;
        }
        QList<QTextLayout::FormatRange> selections;
        // Reading places are looked up only while a selection exists, so painting without one
        // never builds the reading order.
        if (m_anchor && m_focus) {
            if (const auto range = selectedRangeOf(orderOf(ref), static_cast<int>(piece.text.size()))) {
                QTextLayout::FormatRange format;
                format.start = range->first;
                format.length = range->second - range->first;
                format.format.setBackground(palette().brush(QPalette::Highlight));
                format.format.setForeground(palette().brush(QPalette::HighlightedText));
                selections.append(format);
            }
        }
        // Each text is drawn at its cell's left plus its own box, with the selected part given the
        // palette's highlight colours.
        layoutOf(ref).draw(&painter, QPointF(left + piece.box.x(), top + piece.box.y()), selections);
    }
}

}  // namespace mivor::ui
