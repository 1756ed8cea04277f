#include "ui/common/virtual_row_list.h"

#include "ui/common/row_focus_keeper.h"

#include <QEvent>
#include <QResizeEvent>

#include <algorithm>
#include <iterator>

namespace mivor::ui {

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
            m_rows.push_back(Entry{std::move(row), -1, 0});
        }
    }
    for (auto it = m_bound.begin(); it != m_bound.end();) {
        if (!m_index.contains(it->first)) {
            release(std::move(it->second));
            it = m_bound.erase(it);
        } else {
            ++it;
        }
    }
    m_topsDirty = true;
    updateGeometry();
    placeWidgets();
}

std::optional<std::size_t> VirtualRowList::indexOf(const std::string& key) const {
    const auto found = m_index.find(key);
    return found == m_index.end() ? std::nullopt : std::optional<std::size_t>(found->second);
}

QRect VirtualRowList::rowRect(std::size_t index) const {
    measureAll();
    return {0, m_tops[index], width(), m_rows[index].height};
}

std::optional<std::size_t> VirtualRowList::rowAtY(int y) const {
    measureAll();
    if (y < 0) {
        return std::nullopt;
    }
    const std::size_t index = firstRowEndingBelow(y);
    if (index >= m_rows.size() || y < m_tops[index]) {
        return std::nullopt;
    }
    return index;
}

int VirtualRowList::contentHeight() const {
    measureAll();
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

void VirtualRowList::measureAll() const {
    const int w = width();
    if (w == m_measuredWidth && !m_topsDirty) {
        return;  // the common case: a scroll, a capture's bisection
    }
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        Entry& entry = m_rows[i];
        if (entry.width != w) {
            entry.height = std::max(0, m_delegate.measureRow(i, w));
            entry.width = w;
            m_topsDirty = true;
        }
    }
    if (!m_topsDirty && m_tops.size() == m_rows.size() + 1) {
        return;
    }
    m_tops.resize(m_rows.size() + 1);
    int top = 0;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        m_tops[i] = top;
        top += m_rows[i].height + m_spacing;
    }
    m_tops.back() = top;
    m_topsDirty = false;
    m_measuredWidth = w;
}

std::optional<std::pair<int, int>> VirtualRowList::band() const {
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
    const int top = std::max(0, view.top() - m_margin);
    const int bottom = std::min(height(), view.bottom() + 1 + m_margin);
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
    m_placing = true;
    measureAll();
    std::size_t first = 0;
    std::size_t last = 0;
    if (const auto shown = band()) {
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
    m_placing = false;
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
        m_topsDirty = true;
        updateGeometry();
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
    if (event->size().width() != event->oldSize().width()) {
        // The heights follow the width: measured again at once.
        updateGeometry();
    }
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

}  // namespace mivor::ui
