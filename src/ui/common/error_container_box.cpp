/*
 * Paints a rounded fill behind a wrapping, mouse-selectable plain-text QLabel and keeps the
 * label's text colours matched to that fill. Both come from whether the palette's window colour is
 * dark, so a palette change recolours text and fill together.
 */
#include "ui/common/error_container_box.h"

#include <QEvent>
#include <QPainter>

namespace mivor::ui {
namespace {

constexpr int kPadding = 12;
constexpr qreal kRadius = 8;

// Dark means the window colour's lightness is below the middle of its 0–255 range, e.g. 40 is dark
// and 200 is light.
bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

}  // namespace

ErrorContainerBox::ErrorContainerBox(QWidget* parent) : QLabel(parent) {
    // Failure texts come from the worker or the file system: never markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The padding keeps the text off the rounded corners; the fill itself still covers the whole
    // rect.
    setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    applyColours();
}

QColor ErrorContainerBox::background(bool dark) {
    return dark ? QColor(0x93, 0x00, 0x0A) : QColor(0xFF, 0xDA, 0xD6);
}

QColor ErrorContainerBox::foreground(bool dark) {
    return dark ? QColor(0xFF, 0xDA, 0xD6) : QColor(0x41, 0x00, 0x02);
}

void ErrorContainerBox::paintEvent(QPaintEvent* event) {
    {
        // The scope ends this painter before QLabel::paintEvent paints the text over the fill on
        // the same widget.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(background(isDark(palette())));
        painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    }
    QLabel::paintEvent(event);
}

void ErrorContainerBox::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyColours();
    }
}

void ErrorContainerBox::applyColours() {
    const QColor text = foreground(isDark(palette()));
    if (palette().color(QPalette::WindowText) == text) {
        return;
    }
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, text);
    colours.setColor(QPalette::Text, text);
    // Setting the palette raises a PaletteChange of its own; the check above
    // ends the round.
    setPalette(colours);
}

}  // namespace mivor::ui
