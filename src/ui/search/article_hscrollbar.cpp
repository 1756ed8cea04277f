/*
 * Draws a thin overlay scroll bar along the bottom of an article view, driven by a QScrollBar it
 * never shows. Free functions turn a position (scrolled pixels, maximum extent, viewport width)
 * into a thumb width and travel, a drawn rect, and scroll targets for drags and taps. The strip
 * reads that position from the controller, repaints only when it changes, shows itself only while
 * the geometry exists, and writes taps and drags back with setValue. It follows its parent's
 * resizes to stay placed along the bottom edge.
 */
#include "ui/search/article_hscrollbar.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

namespace mivor::ui {
namespace {

// The thumb runs from y 2 to y 10 inside the strip, with 4-px rounded corners.
constexpr double kThumbTop = 2;
constexpr double kThumbBottom = 10;
constexpr double kThumbRadius = 4;
// Grey at 60 % opacity, in both themes.
constexpr QRgb kThumbColour = 0x99BCBCBC;

// A tap that wanders less than this is still a tap; beyond it the press
// drags.
int dragSlop() {
    // Half the platform's drag distance, at least 1: a distance of 10 gives 5, and 1 gives 1.
    return std::max(1, QGuiApplication::styleHints()->startDragDistance() / 2);
}

}  // namespace

std::optional<ArticleHScrollGeometry> scrollbarGeometry(double width,
                                                        const std::optional<ArticleHScrollPosition>& position) {
    // No position, or a maximum extent that is not positive (including NaN), means nothing to
    // scroll and no bar.
    if (!position || !(position->maxScrollExtent > 0)) {
        return std::nullopt;
    }
    const double viewport = std::max(0.0, position->viewportDimension);
    // M > 0, so M + V > 0.
    const double thumb = viewport / (position->maxScrollExtent + viewport) * width;
    const double travel = width - thumb;
    // With no room for the thumb to move, for example width 0, there is no bar.
    if (!(travel > 0)) {
        return std::nullopt;
    }
    return ArticleHScrollGeometry{thumb, travel};
}

std::optional<double> scrollbarDragTarget(double dx, double width, double fromPixels,
                                          const std::optional<ArticleHScrollPosition>& position) {
    const std::optional<ArticleHScrollGeometry> geometry = scrollbarGeometry(width, position);
    if (!geometry) {
        return std::nullopt;
    }
    const double max = position->maxScrollExtent;
    // Pointer motion scales by max over travel: dx 15 with max 300 and travel 150 adds 30 pixels,
    // then clamps to 0 through max.
    return std::clamp(fromPixels + dx * max / geometry->travel, 0.0, max);
}

std::optional<double> scrollbarTapTarget(double x, double width,
                                         const std::optional<ArticleHScrollPosition>& position) {
    const std::optional<ArticleHScrollGeometry> geometry = scrollbarGeometry(width, position);
    if (!geometry) {
        return std::nullopt;
    }
    const double max = position->maxScrollExtent;
    // Places the thumb's centre under the pointer: x 100 with thumb 50 gives (100 - 25) * 2 = 150
    // pixels.
    return std::clamp((x - geometry->thumbWidth / 2) * max / geometry->travel, 0.0, max);
}

std::optional<QRectF> scrollbarThumbRect(double width, const std::optional<ArticleHScrollPosition>& position) {
    // This check needs only a positive width, not a positive travel, so the thumb is clamped into
    // the width here.
    if (!position || !(position->maxScrollExtent > 0) || !(width > 0)) {
        return std::nullopt;
    }
    const double max = position->maxScrollExtent;
    const double viewport = std::max(0.0, position->viewportDimension);
    const double thumb = std::clamp(viewport / (max + viewport) * width, 0.0, width);
    // Left edge is the scrolled fraction of the free width: pixels 150 of max 300 with 150 free
    // gives 75.
    const double left = std::clamp(position->pixels / max * (width - thumb), 0.0, width - thumb);
    return QRectF(QPointF(left, kThumbTop), QPointF(left + thumb, kThumbBottom));
}

bool scrollbarNeedsRepaint(const std::optional<ArticleHScrollPosition>& before,
                           const std::optional<ArticleHScrollPosition>& after) {
    // Appearing or disappearing always repaints; two absent positions never do.
    if (before.has_value() != after.has_value()) {
        return true;
    }
    return before.has_value() && *before != *after;
}

double articleHorizontalFraction(const std::optional<ArticleHScrollPosition>& position) {
    if (!position || !(position->maxScrollExtent > 0)) {
        return 0;
    }
    // 0 when nothing scrolls, otherwise pixels over max clamped to 0 through 1.
    return std::clamp(position->pixels / position->maxScrollExtent, 0.0, 1.0);
}

// --- The strip -----------------------------------------------------------------------------

ArticleHScrollbar::ArticleHScrollbar(QScrollBar* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("article_hscrollbar"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFixedHeight(kHeight);
    // Hidden until refresh finds something to scroll.
    hide();
    if (m_controller != nullptr) {
        // Range and value changes on the controller both feed refresh, which decides on repaint
        // and visibility.
        connect(m_controller, &QScrollBar::rangeChanged, this, [this] { refresh(); });
        connect(m_controller, &QScrollBar::valueChanged, this, [this] { refresh(); });
    }
    if (parent != nullptr) {
        // Filtering the parent's events lets the strip follow the parent's resizes.
        parent->installEventFilter(this);
        place();
    }
}

void ArticleHScrollbar::setAttached(bool attached) {
    if (attached == m_attached) {
        return;
    }
    m_attached = attached;
    // A change of attachment drops any press or drag in progress before refresh runs.
    m_pressX.reset();
    m_dragging = false;
    refresh();
}

std::optional<ArticleHScrollPosition> ArticleHScrollbar::position() const {
    if (!m_attached || m_controller == nullptr) {
        return std::nullopt;
    }
    // Counted from the minimum, with the page step as the viewport: minimum 10, value 40, maximum
    // 310 gives pixels 30 of max 300.
    return ArticleHScrollPosition{double(m_controller->value() - m_controller->minimum()),
                                  double(m_controller->maximum() - m_controller->minimum()),
                                  double(m_controller->pageStep())};
}

std::optional<ArticleHScrollGeometry> ArticleHScrollbar::thumbGeometry() const {
    return scrollbarGeometry(width(), position());
}

void ArticleHScrollbar::jumpTo(double pixels) {
    if (!position()) {
        return;
    }
    // Rounds to whole steps and adds back the minimum that position() took off.
    m_controller->setValue(m_controller->minimum() + static_cast<int>(std::lround(pixels)));
}

bool ArticleHScrollbar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void ArticleHScrollbar::place() {
    const QWidget* host = parentWidget();
    // Along the parent's bottom edge, inset kSideInset on each side, and never narrower than 0.
    setGeometry(kSideInset, host->height() - kHeight, std::max(0, host->width() - 2 * kSideInset), kHeight);
    // A hidden strip gets its resize event only once shown.
    refresh();
}

void ArticleHScrollbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refresh();
}

void ArticleHScrollbar::refresh() {
    const std::optional<ArticleHScrollPosition> now = position();
    // m_painted is what paintEvent draws, so painting follows the position refresh last saw; each
    // repaint bumps m_repaintCount.
    if (scrollbarNeedsRepaint(m_painted, now)) {
        m_painted = now;
        ++m_repaintCount;
        update();
    }
    const bool show = scrollbarGeometry(width(), now).has_value();
    // Visibility follows the geometry; hiding ends any press, and shownChanged fires only when
    // visibility actually flips.
    if (show != !isHidden()) {
        if (!show) {
            m_pressX.reset();
            m_dragging = false;
        }
        setVisible(show);
        emit shownChanged(show);
    }
}

void ArticleHScrollbar::paintEvent(QPaintEvent*) {
    const std::optional<QRectF> thumb = scrollbarThumbRect(width(), m_painted);
    if (!thumb) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kThumbColour));
    painter.drawRoundedRect(*thumb, kThumbRadius, kThumbRadius);
}

// no key: a scroll bar, no Tab stop, as every scroll bar is.
void ArticleHScrollbar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press only records where it went down; whether it is a drag or a tap is settled by
    // movement or release.
    m_pressX = event->position().x();
    m_lastX = *m_pressX;
    m_dragging = false;
    event->accept();
}

void ArticleHScrollbar::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressX) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const double x = event->position().x();
    if (!m_dragging) {
        // Within the slop the press is still a tap, so nothing scrolls.
        if (std::abs(x - *m_pressX) < dragSlop()) {
            return;
        }
        const std::optional<ArticleHScrollPosition> now = position();
        if (!now) {
            return;
        }
        m_dragging = true;
        // The drag starts from the current scroll and accumulates in m_dragPixels as a double, so
        // the rounding in jumpTo does not build up.
        m_dragPixels = now->pixels;
    }
    // The thumb follows the pointer from where it went down.
    if (const std::optional<double> target = scrollbarDragTarget(x - m_lastX, width(), m_dragPixels, position())) {
        m_dragPixels = *target;
        jumpTo(m_dragPixels);
    }
    // m_lastX moves on even when no target was found, so later motion is measured from here.
    m_lastX = x;
    event->accept();
}

// no key: the scroll bar's drag or tap (see mousePressEvent).
void ArticleHScrollbar::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_pressX || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // A release that never passed the slop is a tap, which jumps so the thumb centres on the
    // release point.
    const bool tap = !m_dragging;
    m_pressX.reset();
    m_dragging = false;
    if (tap) {
        if (const std::optional<double> target = scrollbarTapTarget(event->position().x(), width(), position())) {
            jumpTo(*target);
        }
    }
    event->accept();
}

}  // namespace mivor::ui
