#include "ui/common/virtual_row_list.h"

#include "ui/common/layout_now.h"
#include "ui/common/row_focus_keeper.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace mivor::ui {
namespace {

// Rows measured per turn of the event loop once the rows in sight are: a
// few milliseconds of text layout, so a resize or a long list never holds
// a frame for long.
constexpr std::size_t kMeasureBatch = 64;

}  // namespace

VirtualRowList::VirtualRowList(Delegate& delegate, QWidget* parent) : QWidget(parent), m_delegate(delegate) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_focusKeeper = std::make_unique<RowFocusKeeper>(*this);
}

VirtualRowList::~VirtualRowList() {
    for (const QPointer<QWidget>& ancestor : m_watched) {
        if (ancestor != nullptr) {
            ancestor->removeEventFilter(this);
        }
    }
}

void VirtualRowList::setSpacing(int spacing) {
    if (spacing == m_spacing) {
        return;
    }
    m_spacing = spacing;
    m_topsDirty = true;
    updateGeometry();
    placeWidgets();
}

void VirtualRowList::setRows(std::vector<Row> rows) {
    std::unordered_map<std::string, Entry> old;
    old.reserve(m_rows.size());
    for (Entry& entry : m_rows) {
        std::string key = entry.row.key;
        old.emplace(std::move(key), std::move(entry));
    }
    m_rows.clear();
    m_rows.reserve(rows.size());
    m_index.clear();
    m_index.reserve(rows.size());
    for (Row& row : rows) {
        if (m_index.contains(row.key)) {
            continue;
        }
        m_index.emplace(row.key, m_rows.size());
        const auto kept = old.find(row.key);
        if (kept != old.end() && kept->second.row.revision == row.revision) {
            m_rows.push_back(std::move(kept->second));
        } else {
            // A changed row keeps its old height as its estimate.
            const int height = kept != old.end() ? kept->second.height : estimatedHeight();
            m_rows.push_back(Entry{std::move(row), -1, height});
            m_measuredWidth = -1;
        }
    }
    // The widgets of the rows that went leave the list's books before any
    // of them hides: hiding the one that holds the keyboard hands the focus
    // on, the scroll area may scroll that control into view, and the page's
    // move places the widgets again at once, which must find the rows as
    // they now are.
    std::vector<Bound> gone;
    for (auto it = m_bound.begin(); it != m_bound.end();) {
        if (!m_index.contains(it->first)) {
            gone.push_back(std::move(it->second));
            it = m_bound.erase(it);
        } else {
            ++it;
        }
    }
    m_topsDirty = true;
    updateGeometry();
    for (Bound& bound : gone) {
        release(std::move(bound));
    }
    placeWidgets();
}

void VirtualRowList::appendRows(std::vector<Row> rows) {
    const std::size_t before = m_rows.size();
    for (Row& row : rows) {
        if (m_index.contains(row.key)) {
            continue;
        }
        m_index.emplace(row.key, m_rows.size());
        m_rows.push_back(Entry{std::move(row), -1, 0});
        m_rows.back().height = estimatedHeight();
    }
    if (m_rows.size() == before) {
        return;
    }
    m_measuredWidth = -1;
    if (!m_topsDirty && m_tops.size() == before + 1) {
        for (std::size_t i = before; i < m_rows.size(); ++i) {
            m_tops.push_back(m_tops.back() + m_rows[i].height + m_spacing);
        }
    } else {
        m_topsDirty = true;
    }
    updateGeometry();
    placeWidgets();
}

std::optional<std::size_t> VirtualRowList::indexOf(const std::string& key) const {
    const auto found = m_index.find(key);
    return found == m_index.end() ? std::nullopt : std::optional<std::size_t>(found->second);
}

QRect VirtualRowList::rowRect(std::size_t index) const {
    layOutTops();
    return {0, m_tops[index], width(), m_rows[index].height};
}

std::optional<std::size_t> VirtualRowList::rowAtY(int y) const {
    layOutTops();
    if (y < 0) {
        return std::nullopt;
    }
    const std::size_t index = firstRowEndingBelow(y);
    if (index >= m_rows.size() || y < m_tops[index]) {
        return std::nullopt;
    }
    return index;
}

int VirtualRowList::rowIndexAtGlobalY(double y) const {
    if (!isVisible()) {
        return -1;
    }
    const double local = y - mapToGlobal(QPointF(0, 0)).y();
    const std::optional<std::size_t> index = rowAtY(static_cast<int>(std::floor(local)));
    return index ? static_cast<int>(*index) : -1;
}

int VirtualRowList::contentHeight() const {
    layOutTops();
    return m_rows.empty() ? 0 : m_tops.back() - m_spacing;
}

QWidget* VirtualRowList::widgetFor(std::size_t index) const {
    return index < m_rows.size() ? widgetFor(m_rows[index].row.key) : nullptr;
}

QWidget* VirtualRowList::widgetFor(const std::string& key) const {
    const auto found = m_bound.find(key);
    return found == m_bound.end() ? nullptr : found->second.widget.data();
}

QSize VirtualRowList::sizeHint() const {
    return {0, contentHeight()};
}

QSize VirtualRowList::minimumSizeHint() const {
    return sizeHint();
}

void VirtualRowList::layOutTops() const {
    if (!m_topsDirty && m_tops.size() == m_rows.size() + 1) {
        return;  // the common case: a scroll, a capture's bisection
    }
    m_tops.resize(m_rows.size() + 1);
    int top = 0;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        m_tops[i] = top;
        top += m_rows[i].height + m_spacing;
    }
    m_tops.back() = top;
    m_topsDirty = false;
}

int VirtualRowList::estimatedHeight() {
    if (m_heightCount == 0 && !m_rows.empty()) {
        // The first row sets the estimate: a list of rows counted at 0 px
        // would have no height to show any of them in.
        measure(0);
    }
    return m_heightCount > 0 ? static_cast<int>(m_heightSum / m_heightCount) : 0;
}

bool VirtualRowList::measure(std::size_t index) {
    Entry& entry = m_rows[index];
    const int w = width();
    const int height = std::max(0, m_delegate.measureRow(index, w));
    entry.width = w;
    m_heightSum += height;
    ++m_heightCount;
    if (height == entry.height) {
        return false;
    }
    entry.height = height;
    m_topsDirty = true;
    return true;
}

bool VirtualRowList::measureDown(std::size_t first, int bottom) {
    layOutTops();
    const int w = width();
    bool changed = false;
    int top = first < m_rows.size() ? m_tops[first] : 0;
    for (std::size_t i = first; i < m_rows.size() && top < bottom; ++i) {
        if (m_rows[i].width != w) {
            changed = measure(i) || changed;
        }
        top += m_rows[i].height + m_spacing;
    }
    return changed;
}

void VirtualRowList::scheduleMeasuring() {
    if (m_measureScheduled || m_measuredWidth == width()) {
        return;
    }
    m_measureScheduled = true;
    QTimer::singleShot(0, this, [this] { measureSomeMore(); });
}

void VirtualRowList::measureSomeMore() {
    m_measureScheduled = false;
    if (!isVisible() || m_measuredWidth == width()) {
        return;  // a list shown again measures from its showEvent
    }
    layOutTops();
    const int w = width();
    // The first row in sight, and where its top stands against the view's
    // top: what the batch must not move.
    const std::optional<QRect> view = visiblePart();
    const std::size_t anchor = view ? firstRowEndingBelow(std::max(0, view->top())) : 0;
    const int anchorBelowViewTop = view ? m_tops[anchor] - view->top() : 0;
    std::size_t up = anchor;
    std::size_t down = anchor;
    std::size_t budget = kMeasureBatch;
    bool changed = false;
    bool changedAbove = false;
    while (budget > 0) {
        while (down < m_rows.size() && m_rows[down].width == w) {
            ++down;
        }
        while (up > 0 && m_rows[up - 1].width == w) {
            --up;
        }
        if (down == m_rows.size() && up == 0) {
            m_measuredWidth = w;
            break;
        }
        if (up > 0) {
            --up;
            if (measure(up)) {
                changed = true;
                changedAbove = true;
            }
            --budget;
        }
        if (down < m_rows.size() && budget > 0) {
            changed = measure(down) || changed;
            ++down;
            --budget;
        }
    }
    if (changed) {
        layOutTops();
        updateGeometry();
    }
    if (changedAbove && view) {
        // Nothing is measured or bound while the page follows: the batch
        // alone moved the rows, and the scroll gives that back.
        const QScopedValueRollback<bool> placing(m_placing, true);
        layOutAncestorsNow();
        const std::optional<QRect> now = visiblePart();
        QScrollBar* bar = enclosingScrollBar();
        if (now && bar != nullptr) {
            bar->setValue(bar->value() + (m_tops[anchor] - anchorBelowViewTop) - now->top());
        }
    }
    placeWidgets();
    scheduleMeasuring();
}

void VirtualRowList::layOutAncestorsNow() {
    ui::layOutAncestorsNow(*this);
}

QScrollBar* VirtualRowList::enclosingScrollBar() const {
    for (QWidget* ancestor = parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(ancestor)) {
            return area->viewport()->isAncestorOf(this) ? area->verticalScrollBar() : nullptr;
        }
        if (ancestor->isWindow()) {
            break;
        }
    }
    return nullptr;
}

std::optional<QRect> VirtualRowList::visiblePart() const {
    // What the ancestors let through, in the list's coordinates: a scroll
    // area's viewport clips the page the list stands on.
    QRect view(QPoint(-1'000'000, -1'000'000), QPoint(1'000'000, 1'000'000));
    for (const QWidget* ancestor = parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        view &= QRect(mapFrom(ancestor, QPoint(0, 0)), ancestor->size());
        if (ancestor->isWindow()) {
            break;
        }
    }
    if (view.isEmpty()) {
        return std::nullopt;
    }
    return view;
}

std::optional<std::pair<int, int>> VirtualRowList::band() const {
    const std::optional<QRect> view = visiblePart();
    if (!view) {
        return std::nullopt;
    }
    const int top = std::max(0, view->top() - m_margin);
    const int bottom = std::min(height(), view->bottom() + 1 + m_margin);
    if (bottom <= top) {
        return std::nullopt;
    }
    return std::make_pair(top, bottom);
}

std::size_t VirtualRowList::firstRowEndingBelow(int y) const {
    // tops[i + 1] - spacing is the bottom of row i.
    const auto after = std::upper_bound(m_tops.begin() + 1, m_tops.end(), y + m_spacing);
    return static_cast<std::size_t>(std::distance(m_tops.begin() + 1, after));
}

void VirtualRowList::placeWidgets() {
    if (m_placing || !isVisible()) {
        return;
    }
    // Cleared however the placing ends: a list left placing would never
    // place its widgets again.
    const QScopedValueRollback<bool> placing(m_placing, true);
    layOutTops();
    std::size_t first = 0;
    std::size_t last = 0;
    if (const auto shown = band()) {
        // The rows from the first in sight down are measured before they
        // show, which moves nothing in sight; those above it in the band
        // wait for the next batch, which keeps the first row in place.
        const std::size_t inSight = firstRowEndingBelow(std::max(0, visiblePart()->top()));
        if (measureDown(inSight, shown->second)) {
            layOutTops();
            updateGeometry();
        }
        first = firstRowEndingBelow(shown->first);
        last = first;
        while (last < m_rows.size() && m_tops[last] < shown->second) {
            ++last;
        }
    }
    for (auto it = m_bound.begin(); it != m_bound.end();) {
        const std::size_t index = m_index.at(it->first);
        if (index < first || index >= last || it->second.widget == nullptr) {
            release(std::move(it->second));
            it = m_bound.erase(it);
        } else {
            ++it;
        }
    }
    for (std::size_t i = first; i < last; ++i) {
        const Entry& entry = m_rows[i];
        Bound& bound = m_bound[entry.row.key];
        if (bound.widget == nullptr) {
            while (!m_spare.empty() && bound.widget == nullptr) {
                bound.widget = m_spare.back();
                m_spare.pop_back();
            }
            if (bound.widget == nullptr) {
                bound.widget = m_delegate.makeRowWidget();
                bound.widget->setParent(this);
            }
            m_delegate.bindRowWidget(*bound.widget, i);
            bound.revision = entry.row.revision;
        } else if (bound.revision != entry.row.revision) {
            m_delegate.bindRowWidget(*bound.widget, i);
            bound.revision = entry.row.revision;
        }
        const QRect box(0, m_tops[i], width(), entry.height);
        if (bound.widget->geometry() != box) {
            bound.widget->setGeometry(box);
        }
        if (bound.widget->isHidden()) {
            bound.widget->show();
        }
    }
    scheduleMeasuring();
}

void VirtualRowList::release(Bound bound) {
    if (bound.widget == nullptr) {
        return;
    }
    // Hidden, not deleted: the release may come from a tap inside it.
    bound.widget->hide();
    m_spare.push_back(bound.widget);
}

void VirtualRowList::watchAncestors() {
    for (const QPointer<QWidget>& ancestor : m_watched) {
        if (ancestor != nullptr) {
            ancestor->removeEventFilter(this);
        }
    }
    m_watched.clear();
    for (QWidget* ancestor = parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        m_watched.emplace_back(ancestor);
        if (ancestor->isWindow()) {
            break;
        }
    }
}

bool VirtualRowList::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
        watchAncestors();
        break;
    case QEvent::FontChange:
    case QEvent::StyleChange:
        for (Entry& entry : m_rows) {
            entry.width = -1;
        }
        m_measuredWidth = -1;
        placeWidgets();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool VirtualRowList::eventFilter(QObject* /*watched*/, QEvent* event) {
    // An ancestor that moves (a scroll area scrolling its page) or resizes
    // changes what is in sight.
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show) {
        placeWidgets();
    }
    return false;
}

void VirtualRowList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width leaves every height an estimate until its row is measured
    // again: the rows in sight at once, the rest a batch at a time.
    placeWidgets();
}

bool VirtualRowList::focusNextPrevChild(bool next) {
    // The rows' widgets stand in the focus chain in the order they were
    // made, not in row order: the keeper walks the rows instead.
    return m_focusKeeper->moveFocus(next) || QWidget::focusNextPrevChild(next);
}

void VirtualRowList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    watchAncestors();
    placeWidgets();
}

void VirtualRowList::focusRow(std::size_t index) {
    const std::size_t count = rowCount();
    if (count > 0 && m_focusKeeper->focusRow(std::min(index, count - 1))) {
        return;
    }
    setFocus(Qt::OtherFocusReason);
}

}  // namespace mivor::ui
