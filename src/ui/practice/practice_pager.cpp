/*
 * Lays pages side by side in a viewport and slides them horizontally by a fractional position
 * counted in pages. Every move goes through setPosition, which clamps the position, re-lays the
 * pages, mirrors the position onto the scroll bar and reports a change of rounded page. Animated
 * steps run a QVariantAnimation toward a target page, which is kept as the pending page until the
 * animation reaches it; jumps stop the animation and drop the pending page. Wheel events are
 * caught on the pager itself and, through event filters, on each page and its children. The
 * controller keeps a guarded pointer back to the pager, set and cleared by setController.
 */
#include "ui/practice/practice_pager.h"

#include <QApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QInputDevice>
#include <QPointingDevice>
#include <QResizeEvent>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace mivor::ui {
namespace {

// Scroll-bar units per page.
constexpr int kUnitsPerPage = 1000;

// A touchpad, or an event with no pointing device, gives false, so its turns are never taken for
// paging.
bool isMouse(const QWheelEvent* event) {
    const QPointingDevice* device = event->pointingDevice();
    return device != nullptr && device->type() == QInputDevice::DeviceType::Mouse;
}

}  // namespace

// The pointer is null once the pager is destroyed or has taken another controller, because
// setController clears it on the old one.
std::optional<double> PracticePageController::position() const {
    if (m_pager.isNull()) {
        return std::nullopt;
    }
    return m_pager->position();
}

void PracticePageController::jumpToPage(int page) {
    if (!m_pager.isNull()) {
        m_pager->jumpToPage(page);
    }
}

// Ignoring the event lets it travel up to the pager, the bar's parent, whose wheelEvent decides
// whether it pages.
void PracticePagerScrollBar::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

PracticePager::PracticePager(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("practicePager"));
    m_viewport = new QWidget(this);
    m_viewport->setObjectName(QStringLiteral("practicePagerViewport"));
    m_scrollBar = new PracticePagerScrollBar(Qt::Horizontal, this);
    m_scrollBar->setObjectName(QStringLiteral("practicePagerScrollBar"));
    m_scrollBar->setFixedHeight(kScrollBarHeight);
    m_scrollBar->setFocusPolicy(Qt::NoFocus);
    m_scrollBar->hide();
    // m_syncingScrollBar is true while syncScrollBar writes the value, so only the user's moves of
    // the bar feed back into setPosition. A value of 1500 gives position 1.5.
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_syncingScrollBar) {
            setPosition(static_cast<double>(value) / kUnitsPerPage);
        }
    });
    connect(m_scrollBar, &QScrollBar::sliderReleased, this, [this] {
        // A drag ends on the nearest page.
        jumpToPage(currentPage());
    });
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(static_cast<int>(kStepDuration.count()));
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setPosition(value.toDouble()); });
    // finished comes when the run reaches its end, also through finishAnimation. The end value is
    // rounded back to a page to match the pending page, so 3.0 gives 3.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        const int target = static_cast<int>(std::lround(m_animation->endValue().toDouble()));
        if (m_pendingPage == target) {
            m_pendingPage.reset();
        }
    });
    // Every focus change in the application arrives here; followFocus drops those outside this
    // viewport.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget* /*old*/, QWidget* now) { followFocus(now); });
}

PracticePager::~PracticePager() = default;

// Old pages are hidden so they vanish at once and are deleted later. The new pages are reparented
// to the viewport and watched for the wheel.
void PracticePager::setPages(std::vector<QWidget*> pages) {
    for (QWidget* page : m_pages) {
        page->deleteLater();
        page->hide();
    }
    m_pages = std::move(pages);
    for (QWidget* page : m_pages) {
        page->setParent(m_viewport);
        watchWheel(page);
        page->show();
    }
    // With no pages, last is 0, so the position clamps to 0.
    const double last = std::max(0, pageCount() - 1);
    m_position = std::clamp(m_position, 0.0, last);
    layoutPages();
    syncScrollBar();
}

// An index outside 0..pageCount()-1, such as -1 or pageCount(), gives null.
QWidget* PracticePager::pageAt(int index) const {
    return index >= 0 && index < pageCount() ? m_pages[static_cast<std::size_t>(index)] : nullptr;
}

// Filters reach only the descendants that exist now; widgets added later need watchPage.
void PracticePager::watchWheel(QWidget* widget) {
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
}

// The comparison uses the pending page while a step is under way. Focus landing on the page being
// headed for therefore leaves the animation running instead of cutting it short with a jump.
void PracticePager::followFocus(QWidget* focused) {
    if (focused == nullptr || !m_viewport->isAncestorOf(focused) ||
        QGuiApplication::mouseButtons() != Qt::NoButton) {
        return;
    }
    for (int index = 0; index < pageCount(); ++index) {
        QWidget* page = m_pages[static_cast<std::size_t>(index)];
        if (page == focused || page->isAncestorOf(focused)) {
            if (index != (m_pendingPage ? *m_pendingPage : currentPage())) {
                jumpToPage(index);
            }
            return;
        }
    }
}

// The old controller is detached only if it still points here. A controller's initial page is
// clamped to the pages, so initial page 7 with 3 pages shows page 2. m_reportedPage is set
// directly, so attaching never fires the page-changed callback.
void PracticePager::setController(std::shared_ptr<PracticePageController> controller) {
    if (controller == m_controller) {
        return;
    }
    if (m_controller && m_controller->m_pager == this) {
        m_controller->m_pager.clear();
    }
    m_controller = std::move(controller);
    m_pendingPage.reset();
    m_animation->stop();
    if (m_controller) {
        m_controller->m_pager = this;
        m_position = std::clamp(static_cast<double>(m_controller->initialPage()), 0.0,
                                static_cast<double>(std::max(0, pageCount() - 1)));
    } else {
        m_position = 0;
    }
    m_reportedPage = currentPage();
    layoutPages();
    syncScrollBar();
}

void PracticePager::setScrollBarShown(bool shown) {
    m_scrollBarShown = shown;
    m_scrollBar->setVisible(shown);
    layoutPages();
}

// Half-way rounds up: position 1.5 is page 2, and 1.49 is page 1.
int PracticePager::currentPage() const {
    return static_cast<int>(std::lround(m_position));
}

// The callback fires only when the rounded page differs from the last one reported. An animation
// from 0 to 1 therefore reports once, as it passes 0.5.
void PracticePager::setPosition(double position) {
    m_position = std::clamp(position, 0.0, static_cast<double>(std::max(0, pageCount() - 1)));
    layoutPages();
    syncScrollBar();
    const int page = currentPage();
    if (page != m_reportedPage) {
        m_reportedPage = page;
        if (m_onPageChanged) {
            m_onPageChanged(page);
        }
    }
}

// A step counts from the pending page when there is one. Two quick steps from page 0 aim at 1 and
// then 2, and the second run starts from wherever the first had got to. A step past either end
// clamps back to the current page and does nothing.
void PracticePager::advancePage(int step) {
    if (!m_controller || m_pages.empty()) {
        return;
    }
    const int current = m_pendingPage ? *m_pendingPage : currentPage();
    const int target = std::clamp(current + step, 0, pageCount() - 1);
    if (target == current) {
        return;
    }
    m_pendingPage = target;
    m_animation->stop();
    m_animation->setStartValue(m_position);
    m_animation->setEndValue(static_cast<double>(target));
    m_animation->start();
}

// setPosition clamps the page, so an out-of-range page lands on the nearest end.
void PracticePager::jumpToPage(int page) {
    m_animation->stop();
    m_pendingPage.reset();
    setPosition(static_cast<double>(page));
}

// Moving the time to the duration drives the animation to its end value and emits finished, which
// clears the pending page.
void PracticePager::finishAnimation() {
    if (m_animation->state() == QAbstractAnimation::Running) {
        m_animation->setCurrentTime(m_animation->duration());
    }
}

// Only the vertical amount counts, so a purely horizontal turn, with y of 0, is left to others.
bool PracticePager::handleWheel(QWheelEvent* event) {
    if (!isMouse(event) || !event->modifiers().testFlag(Qt::ShiftModifier) || event->angleDelta().y() == 0) {
        return false;
    }
    // Downwards (a negative angle) is the next page.
    advancePage(event->angleDelta().y() < 0 ? 1 : -1);
    event->accept();
    return true;
}

void PracticePager::wheelEvent(QWheelEvent* event) {
    if (!handleWheel(event)) {
        event->ignore();
    }
}

// A paging wheel turn over a watched page is consumed here, before the page's own scroll view can
// scroll with it; every other event goes on.
bool PracticePager::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel && handleWheel(static_cast<QWheelEvent*>(event))) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PracticePager::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPages();
}

// Each page is one viewport wide and placed at index*width - position*width. With a width of 400
// and position 1.25, page 1 sits at -100 and page 2 at 300. The bar takes the bottom
// kScrollBarHeight pixels only while it is shown.
void PracticePager::layoutPages() {
    const int barHeight = m_scrollBarShown ? kScrollBarHeight : 0;
    const int pageWidth = width();
    const int pageHeight = std::max(0, height() - barHeight);
    m_viewport->setGeometry(0, 0, pageWidth, pageHeight);
    m_scrollBar->setGeometry(0, pageHeight, pageWidth, barHeight);
    const double offset = m_position * pageWidth;
    for (int index = 0; index < pageCount(); ++index) {
        const int left = static_cast<int>(std::lround(index * pageWidth - offset));
        m_pages[static_cast<std::size_t>(index)]->setGeometry(left, 0, pageWidth, pageHeight);
    }
}

// The range is 0..(pages-1)*1000, so 3 pages give 0..2000, and a page step or a single step moves
// one whole page.
void PracticePager::syncScrollBar() {
    m_syncingScrollBar = true;
    m_scrollBar->setRange(0, std::max(0, pageCount() - 1) * kUnitsPerPage);
    m_scrollBar->setPageStep(kUnitsPerPage);
    m_scrollBar->setSingleStep(kUnitsPerPage);
    m_scrollBar->setValue(static_cast<int>(std::lround(m_position * kUnitsPerPage)));
    m_syncingScrollBar = false;
}

}  // namespace mivor::ui
