/*
 * Shows SnackBarQueue's current bar in a plain-text label and moves the queue on when its timer
 * fires. showMessage passes each request to the queue and redraws only when the queue reports that
 * the shown bar changed. showCurrent draws, colours, places and raises the bar and restarts the
 * timer, whose expiry calls next and showCurrent again until the queue empties and the strip
 * hides. For the overlay placement it filters the parent's resizes to stay on the bottom edge, and
 * a palette follower recolours a bar shown during a theme change.
 */
#include "ui/foundation/snack_bar_host.h"

#include "ui/common/palette_follower.h"
#include "ui/common/ui_timer.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>

#include <optional>

namespace mivor::ui {

SnackBarHost::SnackBarHost(QWidget* parent, UiTimerFactory* timers, SnackBarPlacement placement)
    : QWidget(parent),
      m_label(new QLabel(this)),
      m_timer((timers != nullptr ? *timers : systemUiTimerFactory()).createTimer()),
      m_placement(placement) {
    setObjectName(QStringLiteral("snackBar"));
    setAutoFillBackground(true);
    m_label->setObjectName(QStringLiteral("snackBarText"));
    // Messages come from the worker and the service: never markup.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(m_label);
    hide();
    // Only the overlay placement tracks the parent's size; inside a layout the layout places the
    // strip.
    if (parent != nullptr && placement == SnackBarPlacement::overParentBottom) {
        parent->installEventFilter(this);
    }
    if (parent != nullptr) {
        // A bar shown while the theme changes takes the new theme's colours.
        // The follower belongs to the parent, which may outlive this bar.
        followPalette(*parent, [bar = QPointer<SnackBarHost>(this)](const QPalette&) {
            // Recolours only while a bar shows; once this bar is destroyed the pointer reads null
            // and nothing is called.
            if (bar != nullptr && bar->m_showing) {
                bar->applyColours();
            }
        });
    }
}

SnackBarHost::~SnackBarHost() = default;

void SnackBarHost::showMessage(const std::string& text, SnackBarKind kind) {
    // When ask returns false, the shown bar keeps its remaining time and a waiting bar is drawn
    // only when the timer ends it.
    if (m_queue.ask(SnackBarMessage{text, kind})) {
        showCurrent();
    }
}

QString SnackBarHost::currentText() const {
    return m_showing ? m_label->text() : QString();
}

void SnackBarHost::showCurrent() {
    const std::optional<SnackBarMessage>& message = m_queue.shown();
    if (!message) {
        // Nothing is shown: the timer is stopped and the strip is cleared and hidden until the
        // next ask that changes the shown bar.
        m_timer->stop();
        m_showing = false;
        m_label->clear();
        hide();
        return;
    }
    m_showing = true;
    m_currentKind = message->kind;
    m_label->setText(QString::fromStdString(message->text));
    applyColours();
    placeAtBottom();
    show();
    // raise puts the strip above the parent's other children, which would otherwise cover it.
    raise();
    // Restarted at every redraw, so each bar, including an error that replaced information early,
    // gets the full kSnackBarDisplayTime.
    m_timer->start(kSnackBarDisplayTime, [this] {
        m_queue.next();
        showCurrent();
    });
}

void SnackBarHost::applyColours() {
    QPalette colours = palette();
    // Without a parent, its own palette supplies the neutral colours.
    const QPalette& theme = parentWidget() != nullptr ? parentWidget()->palette() : palette();
    if (m_currentKind == SnackBarKind::error) {
        colours.setColor(QPalette::Window, QColor::fromRgba(kSnackBarErrorColor));
        colours.setColor(QPalette::WindowText, Qt::white);
    } else {
        colours.setColor(QPalette::Window, theme.color(QPalette::ToolTipBase));
        colours.setColor(QPalette::WindowText, theme.color(QPalette::ToolTipText));
    }
    setPalette(colours);
    m_label->setPalette(colours);
}

void SnackBarHost::placeAtBottom() {
    if (parentWidget() == nullptr || m_placement == SnackBarPlacement::inLayout) {
        return;
    }
    const int width = parentWidget()->width();
    // The label wraps, so the height depends on the width, and sizeHint is used when
    // heightForWidth gives zero or less; example: a parent of 800 by 600 and a height of 48 give
    // the geometry (0, 552, 800, 48).
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry(0, parentWidget()->height() - height, width, height);
}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event) {
    // Resizes while hidden are ignored, because showCurrent places the strip each time it shows.
    if (watched == parentWidget() && event->type() == QEvent::Resize && m_showing) {
        placeAtBottom();
    }
    // The event is never consumed and goes on to the parent.
    return QWidget::eventFilter(watched, event);
}

}  // namespace mivor::ui
