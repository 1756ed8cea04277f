// The block is laid out in a virtual box W × 176 (W = max(w, 356)) and mapped
// onto the real one by x' = centre + (x − W/2) × s, y' = top + y × s. Controls
// report their size at the current scale through sizeHint(), so a control's
// size in the virtual box is that hint divided by s.
//
// Scaling a control changes its size hint and so invalidates this layout; the
// scale is applied only when it changes, so the relayout that follows finds
// nothing to do and the two settle.

#include "ui/common/review_panel_button_block.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

namespace mivor::ui {

double ReviewPanelButtonBlockLayout::scaleForWidth(double width) {
    return std::clamp(width / kReferenceWidth, kMinScale, kMaxScale);
}

double ReviewPanelButtonBlockLayout::layoutWidthForWidth(double width) {
    return width > kReferenceWidth ? width : kReferenceWidth;
}

int ReviewPanelButtonBlockLayout::reservedHeightForWidth(double width) {
    return static_cast<int>(std::lround(kHeight * scaleForWidth(width)));
}

ReviewPanelButtonBlockLayout::ReviewPanelButtonBlockLayout(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

ReviewPanelButtonBlockLayout::~ReviewPanelButtonBlockLayout() = default;

void ReviewPanelButtonBlockLayout::addRowControl(QWidget* control, Scaler scaler) {
    addChildWidget(control);
    m_entries.push_back(Entry{std::make_unique<QWidgetItem>(control), std::move(scaler), false});
    m_appliedScale = -1;
    invalidate();
}

void ReviewPanelButtonBlockLayout::setBottomControl(QWidget* control, Scaler scaler) {
    std::erase_if(m_entries, [](const Entry& entry) { return entry.bottom; });
    addChildWidget(control);
    m_entries.push_back(Entry{std::make_unique<QWidgetItem>(control), std::move(scaler), true});
    // Drawn over the row.
    control->raise();
    m_appliedScale = -1;
    invalidate();
}

void ReviewPanelButtonBlockLayout::addItem(QLayoutItem* item) {
    m_entries.push_back(Entry{std::unique_ptr<QLayoutItem>(item), {}, false});
    invalidate();
}

int ReviewPanelButtonBlockLayout::count() const {
    return static_cast<int>(m_entries.size());
}

QLayoutItem* ReviewPanelButtonBlockLayout::itemAt(int index) const {
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    return m_entries[static_cast<std::size_t>(index)].item.get();
}

QLayoutItem* ReviewPanelButtonBlockLayout::takeAt(int index) {
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    const auto position = m_entries.begin() + index;
    QLayoutItem* item = position->item.release();
    m_entries.erase(position);
    invalidate();
    return item;
}

QSize ReviewPanelButtonBlockLayout::sizeHint() const {
    return {static_cast<int>(kReferenceWidth), static_cast<int>(kHeight)};
}

QSize ReviewPanelButtonBlockLayout::minimumSize() const {
    // Any width: below the reference width the block shrinks, then overflows.
    return {0, reservedHeightForWidth(0)};
}

Qt::Orientations ReviewPanelButtonBlockLayout::expandingDirections() const {
    return Qt::Horizontal;
}

int ReviewPanelButtonBlockLayout::heightForWidth(int width) const {
    return reservedHeightForWidth(width);
}

void ReviewPanelButtonBlockLayout::applyScale(double scale) {
    if (scale == m_appliedScale) {
        return;
    }
    m_appliedScale = scale;
    for (const Entry& entry : m_entries) {
        if (entry.scaler) {
            entry.scaler(scale);
        }
    }
}

void ReviewPanelButtonBlockLayout::setGeometry(const QRect& rect) {
    const double width = rect.width();
    m_scale = scaleForWidth(width);
    m_layoutWidth = layoutWidthForWidth(width);
    applyScale(m_scale);
    QLayout::setGeometry(rect);

    const double s = m_scale;
    const double centreX = rect.left() + width / 2.0;
    const auto place = [&](QLayoutItem& item, double virtualX, double virtualY, QSize size) {
        const double x = centreX + (virtualX - m_layoutWidth / 2.0) * s;
        const double y = rect.top() + virtualY * s;
        const QRect target(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
                           size.width(), size.height());
        // QWidgetItem keeps widgets inside their parent, which would stop the
        // shrunk block from overflowing a narrow panel.
        if (QWidget* widget = item.widget()) {
            widget->setGeometry(target);
        } else {
            item.setGeometry(target);
        }
    };

    // The row: controls spread evenly (equal space before, between and after
    // them), aligned at the top.
    double rowWidth = 0;
    int shown = 0;
    for (const Entry& entry : m_entries) {
        if (!entry.bottom && !entry.item->isEmpty()) {
            rowWidth += entry.item->sizeHint().width() / s;
            ++shown;
        }
    }
    const double gap = std::max(0.0, (m_layoutWidth - rowWidth) / (shown + 1));
    double x = gap;
    for (const Entry& entry : m_entries) {
        if (entry.item->isEmpty()) {
            continue;
        }
        const QSize size = entry.item->sizeHint();
        if (entry.bottom) {
            place(*entry.item, (m_layoutWidth - size.width() / s) / 2.0,
                  kHeight - size.height() / s, size);
        } else {
            place(*entry.item, x, 0, size);
            x += size.width() / s + gap;
        }
    }
}

}  // namespace mivor::ui
