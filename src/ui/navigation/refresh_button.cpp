/*
 * Runs the screen's refresh as a coroutine started by a click and draws a spinning arc in place of
 * the icon while it runs. setRunning() is the single switch for the busy state: it sets m_running,
 * disables the button and starts or stops the looping animation, whose value changes trigger
 * repaints. runRefresh() catches every failure itself, so the busy state is cleared whenever the
 * button still exists at the end.
 */
#include "ui/navigation/refresh_button.h"

#include "core/app_logger.h"
#include "ui/common/guarded_start.h"
#include "ui/navigation/navigation_icons.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>

#include <exception>
#include <string>
#include <utility>

namespace mivor::ui {
namespace {

constexpr const char* kRefreshButtonLogger = "RefreshButton";
constexpr int kSpinnerStroke = 2;

void logFailure(const std::string& failure) noexcept {
    try {
        core::AppLogger::instance(kRefreshButtonLogger).warning("Refresh failed: " + failure);
    } catch (...) {
        // Logging never fails the caller.
    }
}

}  // namespace

RefreshButton::RefreshButton(RefreshFunction refresh, QWidget* parent)
    : QToolButton(parent), m_refresh(std::move(refresh)), m_spin(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("refreshButton"));
    setIcon(navigationIcon(NavigationGlyph::refresh));
    setIconSize(QSize(kIconSize, kIconSize));
    setToolTip(tr("Refresh"));
    setAccessibleName(tr("Refresh"));
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(40, 40);
    // One full turn per second, looping without end (count -1) until setRunning(false) stops it.
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(1000);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(this, &QToolButton::clicked, this, [this] {
        // A click while a run is in flight starts nothing further.
        if (m_running) {
            return;
        }
        startGuarded(runRefresh(), kRefreshButtonLogger, "Refresh failed");
    });
}

RefreshButton::~RefreshButton() = default;

QCoro::Task<void> RefreshButton::runRefresh() {
    // The coroutine resumes after co_await, when the button may already be deleted; `self` tells
    // the code after the await whether members may still be touched.
    QPointer<RefreshButton> self(this);
    // The refresh is the screen's business: a field keeping the focus would
    // keep its on-screen keyboard and its half-typed state in the way.
    if (QWidget* focused = QApplication::focusWidget(); focused != nullptr && focused->window() == window()) {
        focused->clearFocus();
    }
    setRunning(true);
    std::string failure;
    bool failed = false;
    try {
        if (m_refresh) {
            // Copied: the button may go while the refresh runs.
            const RefreshFunction refresh = m_refresh;
            co_await refresh();
        }
    } catch (const std::exception& error) {
        failed = true;
        failure = error.what();
    } catch (...) {
        failed = true;
        failure = "unknown failure";
    }
    // The failure is logged after the try block, so logging happens outside the handlers.
    if (failed) {
        logFailure(failure);
    }
    // For a deleted button, neither the busy state nor refreshFinished is touched.
    if (self) {
        setRunning(false);
        emit refreshFinished();
    }
}

void RefreshButton::setRunning(bool running) {
    m_running = running;
    setEnabled(!running);
    if (running) {
        m_spin->start();
    } else {
        m_spin->stop();
    }
    update();
}

void RefreshButton::paintEvent(QPaintEvent* event) {
    // While idle, the standard tool-button painting with the icon is used.
    if (!m_running) {
        QToolButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The box is centred: a 40 px button with a 20 px icon puts it at (10, 10).
    const QRectF box(QPointF((width() - kIconSize) / 2.0, (height() - kIconSize) / 2.0), QSizeF(kIconSize, kIconSize));
    // Insetting by half the stroke keeps the 2 px line inside the 20 px box.
    const double inset = kSpinnerStroke / 2.0;
    QPen pen(palette().color(QPalette::Active, QPalette::Highlight), kSpinnerStroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt angles run counter-clockwise, so negating the growing value turns the arc clockwise. At
    // value 90 the start is -90 * 16, six o'clock, and the 270° span leaves a 90° gap.
    const int start = -static_cast<int>(m_spin->currentValue().toDouble() * 16);
    painter.drawArc(box.adjusted(inset, inset, -inset, -inset), start, 270 * 16);
}

}  // namespace mivor::ui
